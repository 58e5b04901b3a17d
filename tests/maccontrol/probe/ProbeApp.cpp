// A small widget program that the desktop tests operate from outside: a button, a text field, a
// checkbox, a long list and a menu. Everything that happens to it is written, one line at a time,
// to the record file named by its first argument.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

QFile* record = nullptr;

void note(const QString& line) {
    if (!record) return;
    record->write(line.toUtf8() + '\n');
    record->flush();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pellora-probe"));
    QFile file(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    if (argc > 1 && file.open(QIODevice::WriteOnly | QIODevice::Append)) record = &file;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Probe Window"));
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("File"));
    QObject::connect(menu->addAction(QStringLiteral("Say Hello")), &QAction::triggered, [] { note("menu hello"); });

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* button = new QPushButton(QStringLiteral("Press Me"));
    QObject::connect(button, &QPushButton::clicked, [] { note("pressed"); });
    auto* field = new QLineEdit;
    field->setAccessibleName(QStringLiteral("Entry"));
    QObject::connect(field, &QLineEdit::textChanged, [](const QString& t) { note("text " + t); });
    QObject::connect(field, &QLineEdit::returnPressed, [] { note("return"); });
    auto* check = new QCheckBox(QStringLiteral("Remember me"));
    check->setChecked(true);
    auto* list = new QListWidget;
    for (int i = 1; i <= 200; ++i) list->addItem(QStringLiteral("Item %1").arg(i));
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, [](int v) { note(QStringLiteral("scroll %1").arg(v)); });
    layout->addWidget(button);
    layout->addWidget(field);
    layout->addWidget(check);
    layout->addWidget(list);
    window.setCentralWidget(central);
    window.resize(420, 520);
    window.move(100, 100);
    window.show();
    note("ready");
    return app.exec();
}
