#include "platform/linux/QtDialogs.h"

#include "platform/linux/QtAppChooser.h"
#include "platform/linux/X11KeyboardHandBack.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace pellora::platform::linux_backend {

namespace {

// Asked from a window of ours (the island, the chat), a question gives that window the keyboard
// back as it closes. Left to the window manager, the keyboard would go to another program's window
// (the island, an override-redirect window, is never given it by one), and what the user types next
// for us would land there. Every way of closing (a button, Escape, the frame's close button) ends
// in setVisible(false).
template <class Dialog>
class GivesKeyboardBack final : public Dialog {
public:
    using Dialog::Dialog;
    void setVisible(bool visible) override {
        if (visible || !this->isVisible() || !m_askedFrom || m_askedFrom == this || !m_askedFrom->isVisible() ||
            !m_askedFrom->windowHandle() || !this->windowHandle())
            return Dialog::setVisible(visible);
        handKeyboardBack(*m_askedFrom->windowHandle(), *this->windowHandle(), [this] { Dialog::setVisible(false); });
    }

private:
    QPointer<QWidget> m_askedFrom = QApplication::activeWindow();
};

bool canShow() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// An alert in front of everything, its texts never read as markup (they may come from outside).
void prepare(QMessageBox& box, Dialogs::Style style, const QString& message, const QString& detail) {
    box.setIcon(style == Dialogs::Style::warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setWindowTitle(QApplication::applicationName());
    box.setText(message);
    box.setInformativeText(detail);
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // An accessory app has no window of its own in front: raise the alert once it is mapped.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
}

}  // namespace

bool QtDialogs::confirm(const Question& question) {
    if (!canShow()) return false;
    GivesKeyboardBack<QMessageBox> box;
    prepare(box, question.style, question.message, question.detail);
    QPushButton* confirm = box.addButton(question.confirmTitle, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(question.cancelTitle, QMessageBox::RejectRole);
    box.setDefaultButton(confirm);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == confirm;
}

void QtDialogs::inform(const Notice& notice) {
    if (!canShow()) return;
    GivesKeyboardBack<QMessageBox> box;
    prepare(box, notice.style, notice.message, notice.detail);
    box.addButton(QMessageBox::Ok);
    box.exec();
}

std::optional<QString> QtDialogs::askText(const TextQuestion& question) {
    if (!canShow()) return std::nullopt;
    GivesKeyboardBack<QDialog> dialog;
    dialog.setWindowTitle(QApplication::applicationName());
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* column = new QVBoxLayout(&dialog);
    auto* message = new QLabel(question.message);
    message->setTextFormat(Qt::PlainText);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    column->addWidget(message);
    if (!question.detail.isEmpty()) {
        auto* detail = new QLabel(question.detail);
        detail->setTextFormat(Qt::PlainText);
        detail->setWordWrap(true);
        column->addWidget(detail);
    }
    auto* field = new QLineEdit(question.text);
    field->setFixedSize(question.fieldSize);
    if (question.secret) field->setEchoMode(QLineEdit::Password);
    column->addWidget(field);
    auto* buttons = new QDialogButtonBox;
    QPushButton* confirm = buttons->addButton(question.confirmTitle, QDialogButtonBox::AcceptRole);
    buttons->addButton(question.cancelTitle, QDialogButtonBox::RejectRole);
    confirm->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    QTimer::singleShot(0, &dialog, [&dialog, field] {
        dialog.raise();
        dialog.activateWindow();
        field->setFocus();
    });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return field->text();
}

QStringList QtDialogs::chooseApplications() {
    if (!canShow()) return {};
    GivesKeyboardBack<QtAppChooser> chooser(QtAppChooser::installedApplications());
    chooser.setWindowFlag(Qt::WindowStaysOnTopHint);
    QTimer::singleShot(0, &chooser, [&chooser] {
        chooser.raise();
        chooser.activateWindow();
    });
    if (chooser.exec() != QDialog::Accepted) return {};
    return chooser.chosen();
}

}  // namespace pellora::platform::linux_backend
