#include "platform/linux/JsonFileDefaults.h"

#include "platform/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora::platform::linux_backend {

namespace {

using nlohmann::json;

std::string utf8(const QString& s) { return s.toStdString(); }
QString qstr(const std::string& s) { return QString::fromStdString(s); }

json encode(const DefaultsValue& v) {
    return std::visit(
        [](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, QString>) {
                return utf8(x);
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                return json{{"data", x.toBase64().toStdString()}};
            } else if constexpr (std::is_same_v<T, QStringList>) {
                json a = json::array();
                for (const auto& s : x) a.push_back(utf8(s));
                return a;
            } else {
                return x;
            }
        },
        v);
}

std::optional<DefaultsValue> decode(const json& j) {
    switch (j.type()) {
    case json::value_t::boolean: return DefaultsValue(j.get<bool>());
    case json::value_t::number_integer: return DefaultsValue(j.get<std::int64_t>());
    case json::value_t::number_unsigned: {
        auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return DefaultsValue(static_cast<double>(u));
        return DefaultsValue(static_cast<std::int64_t>(u));
    }
    case json::value_t::number_float: return DefaultsValue(j.get<double>());
    case json::value_t::string: return DefaultsValue(qstr(j.get<std::string>()));
    case json::value_t::array: {
        QStringList list;
        for (const auto& e : j) {
            if (!e.is_string()) return std::nullopt;
            list.push_back(qstr(e.get<std::string>()));
        }
        return DefaultsValue(list);
    }
    case json::value_t::object: {
        auto it = j.find("data");
        if (j.size() == 1 && it != j.end() && it->is_string())
            return DefaultsValue(QByteArray::fromBase64(QByteArray::fromStdString(it->get<std::string>())));
        return std::nullopt;
    }
    default: return std::nullopt;
    }
}

// Far above any real settings file, far below what would hurt to hold.
constexpr qint64 kLargestFile = 16 * 1024 * 1024;

enum class Read { missing, read, unusable };

// Reads the file only when it is a regular file of a sane size; the open never waits (a FIFO) and
// the read never runs on for ever (a link to /dev/zero).
Read readSettingsFile(const QString& path, QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Read::missing : Read::unusable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestFile) {
        ::close(fd);
        return Read::unusable;
    }
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // It grew while being read.
            if (bytes.size() > kLargestFile) break;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, kLargestFile + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) filled = -1;
            break;
        }
        filled += n;
    }
    ::close(fd);
    if (filled < 0 || filled > kLargestFile) return Read::unusable;
    bytes.truncate(filled);
    return Read::read;
}

// The settings' folder is the user's alone, as their other folders are; the folders above it are
// left as they are.
void makeFolderPrivate(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) != 0700)
        ::chmod(native.constData(), 0700);
}

}  // namespace

JsonFileDefaults::JsonFileDefaults(QString path) : m_path(std::move(path)) { load(); }

void JsonFileDefaults::load() {
    makeFolderPrivate(QFileInfo(m_path).absolutePath());  // one made by an older version
    QByteArray bytes;
    const Read read = readSettingsFile(m_path, bytes);
    if (read == Read::missing) return;
    json root = read == Read::read ? json::parse(bytes.begin(), bytes.end(), nullptr, false) : json();
    if (root.is_discarded() || !root.is_object()) {
        // Keep the damaged file for the user instead of overwriting it with the next save. A link
        // is moved as the link, never what it points at.
        if (const auto failure = own_files::moveAside(m_path))
            std::fprintf(stderr, "pellora: could not move the unreadable %s aside: %s\n", qPrintable(m_path),
                         qPrintable(*failure));
        return;
    }
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (auto v = decode(it.value())) m_values.insert(qstr(it.key()), *v);
    }
}

void JsonFileDefaults::save() const {
    json root = json::object();
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) root[utf8(it.key())] = encode(it.value());
    const QString folder = QFileInfo(m_path).absolutePath();
    QDir().mkpath(folder);
    makeFolderPrivate(folder);
    // Only ever its own regular file: a link put in its place is moved aside, not written through.
    if (const auto failure = own_files::replace(m_path, QByteArray::fromStdString(root.dump(2) + "\n")))
        std::fprintf(stderr, "pellora: could not write %s: %s\n", qPrintable(m_path), qPrintable(*failure));
}

std::optional<DefaultsValue> JsonFileDefaults::value(const QString& key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.constFind(key);
    if (it == m_values.cend()) return std::nullopt;
    return *it;
}

void JsonFileDefaults::set(const QString& key, const DefaultsValue& value) {
    std::lock_guard lock(m_mutex);
    m_values.insert(key, value);
    save();
}

void JsonFileDefaults::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    if (m_values.remove(key) > 0) save();
}

}  // namespace pellora::platform::linux_backend
