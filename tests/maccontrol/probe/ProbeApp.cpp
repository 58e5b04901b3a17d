// A small widget program that the desktop tests operate from outside: buttons, a text field, a
// checkbox, a long list and a menu. Everything that happens to it is written, one line at a time,
// to the record file named by its first argument. With "--target" as its second it is one magenta
// field instead, away from the screen's top left, that records where a click lands on it.
// It records its process id first, so that a test can end it whatever it got to; and it ends itself
// once the test program named by PELLORA_PROBE_OWNER has ended (a test can fail before it knows the
// probe it started, which then keeps ctest's output open).
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

QFile* record = nullptr;

void note(const QString& line) {
    if (!record) return;
    record->write(line.toUtf8() + '\n');
    record->flush();
}

// A plain field that says where it was clicked, in its own coordinates and size.
class Target : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 0, 255)); }
    void mousePressEvent(QMouseEvent* e) override {
        note(QStringLiteral("hit %1 %2 of %3 %4")
                 .arg(qRound(e->position().x()))
                 .arg(qRound(e->position().y()))
                 .arg(width())
                 .arg(height()));
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pellora-probe"));
    QFile file(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString());
    if (argc > 1 && file.open(QIODevice::WriteOnly | QIODevice::Append)) record = &file;
    note(QStringLiteral("pid %1").arg(::getpid()));

    const pid_t owner = qEnvironmentVariableIntValue("PELLORA_PROBE_OWNER");
    QTimer ownerWatch;
    if (owner > 0) {
        QObject::connect(&ownerWatch, &QTimer::timeout, [owner] {
            // Gone, or ended and not yet collected.
            QFile stat(QStringLiteral("/proc/%1/stat").arg(owner));
            const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
            const auto close = line.lastIndexOf(')');
            if (close < 0 || line.mid(close + 2, 1) == "Z") QCoreApplication::exit(0);
        });
        ownerWatch.start(250);
    }

    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QLatin1String("--target")) {
        Target target;
        target.setWindowTitle(QStringLiteral("Probe Target"));
        target.resize(300, 200);
        target.move(900, 500);
        target.show();
        note("ready");
        return app.exec();
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Probe Window"));
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("File"));
    QObject::connect(menu->addAction(QStringLiteral("Say Hello")), &QAction::triggered, [] { note("menu hello"); });

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* button = new QPushButton(QStringLiteral("Press Me"));
    QObject::connect(button, &QPushButton::clicked, [] { note("pressed"); });
    auto* send = new QPushButton(QStringLiteral("Send"));
    QObject::connect(send, &QPushButton::clicked, [] { note("sent"); });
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
    layout->addWidget(send);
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
