#include "platform/linux/QtDialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace pellora::platform::linux_backend {

bool QtDialogs::confirm(const Question& question) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return false;

    QMessageBox box;
    box.setIcon(question.style == Style::warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setWindowTitle(QApplication::applicationName());
    box.setText(question.message);
    box.setInformativeText(question.detail);
    // The detail comes from outside (a command an AI wrote): never let it render as markup.
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    QPushButton* confirm = box.addButton(question.confirmTitle, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(question.cancelTitle, QMessageBox::RejectRole);
    box.setDefaultButton(confirm);
    box.setEscapeButton(cancel);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // An accessory app has no window of its own in front: raise the alert once it is mapped.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
    return box.clickedButton() == confirm;
}

}  // namespace pellora::platform::linux_backend
