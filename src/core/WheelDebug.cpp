#include "core/WheelDebug.h"

// Silent unless asked for (QT_LOGGING_RULES="dev.corvane.pellora.wheel-debug.info=true"): the
// lines are for finding a fault, not for every session's standard error.
Q_LOGGING_CATEGORY(wheelDebug, "dev.corvane.pellora.wheel-debug", QtWarningMsg)
