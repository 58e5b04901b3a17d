#pragma once

#include <QString>

#include <optional>

namespace pellora::Keychain {

// The service every item is stored under: the application's identifier.
const QString& service();

// Stores the value under the account; an empty value deletes the item. True on success (deleting
// an item that is not there succeeds too). Without a keyring it fails; nothing is ever written to
// a plain file instead.
bool set(const QString& value, const QString& account);

// The account's value, or nullopt when there is none, the read fails or the bytes are not UTF-8.
std::optional<QString> get(const QString& account);

}  // namespace pellora::Keychain
