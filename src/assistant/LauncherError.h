#pragma once

#include <QString>

#include <exception>
#include <string>

namespace pellora {

// The one error the assistant, executor, shell runner, tool server and task tools throw. Each
// carries one complete sentence for the user (or, for `setup`, the detail for the log).
class LauncherError : public std::exception {
public:
    enum class Kind { bad, provider, setup };

    static LauncherError bad(QString text) { return {Kind::bad, std::move(text)}; }
    static LauncherError provider(QString text) { return {Kind::provider, std::move(text)}; }
    static LauncherError setup(QString detail) { return {Kind::setup, std::move(detail)}; }

    Kind kind() const { return m_kind; }
    const QString& payload() const { return m_text; }

    QString errorDescription() const;
    QString logDescription() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const LauncherError& o) const { return m_kind == o.m_kind && m_text == o.m_text; }

private:
    LauncherError(Kind kind, QString text);

    Kind m_kind;
    QString m_text;
    std::string m_what;
};

}  // namespace pellora
