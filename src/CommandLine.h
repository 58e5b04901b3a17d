#pragma once

#include <optional>

// What a user may type after "pellora": its own --help and --version, and Qt's standard options,
// which the application object takes off the command line as it starts.
namespace pellora::command_line {

// The exit status when the command line is answered here: the usage or the version printed (0),
// or an argument refused with the reason on standard error (2). nullopt: the application runs.
// Nothing but the C runtime: the start pays nothing for it.
std::optional<int> answer(int argc, char** argv);

}  // namespace pellora::command_line
