#include "core/WheelDebug.h"

Q_LOGGING_CATEGORY(wheelDebug, "dev.corvane.pellora.wheel-debug")
