#pragma once

#include <QObject>
#include <QVariant>

namespace pellora {

// Application-wide notifications between parts that do not know each other.
class AppNotifications : public QObject {
    Q_OBJECT
public:
    static AppNotifications& center();

signals:
    // "dev.corvane.pellora.notchScaleChanged": the notch-size setting changed. The object is a
    // Bool (true: show the island at its new size); anything else counts as false.
    void notchScaleChanged(const QVariant& object);
};

}  // namespace pellora
