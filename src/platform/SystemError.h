#pragma once

#include <QString>

#include <stdexcept>

namespace pellora::platform {

// A failure in the system's own words, passed on unchanged: a program that could not be started,
// a network request that failed or timed out, an answer that is not JSON. `what()` is the same
// text as UTF-8.
class SystemError : public std::runtime_error {
public:
    explicit SystemError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}

    const QString& description() const { return m_description; }

private:
    QString m_description;
};

}  // namespace pellora::platform
