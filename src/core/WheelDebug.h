#pragma once

#include <QLoggingCategory>

// The default-level diagnostic lines of the wheel, the hover trigger and the notch panel.
Q_DECLARE_LOGGING_CATEGORY(wheelDebug)
