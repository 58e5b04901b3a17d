#pragma once

#include <QString>

#include <array>

namespace pellora {

// The seven steps of the setup guide, in order; the raw value is the step's place.
enum class SetupStep { welcome, accessibility, automation, folders, shortcuts, assistant, done };

inline constexpr std::array<SetupStep, 7> allSetupSteps{SetupStep::welcome,   SetupStep::accessibility,
                                                        SetupStep::automation, SetupStep::folders,
                                                        SetupStep::shortcuts, SetupStep::assistant,
                                                        SetupStep::done};

inline int rawValue(SetupStep step) { return static_cast<int>(step); }

// Shown in the sidebar and the summary.
QString stepTitle(SetupStep step);
// The step's badge while it isn't done.
QString stepSymbol(SetupStep step);

}  // namespace pellora
