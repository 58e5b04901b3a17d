// The floor of a command-line start: a bare Qt core program that makes its application object
// and ends.
#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return 0;
}
