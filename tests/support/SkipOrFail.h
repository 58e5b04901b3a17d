#pragma once

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace pellora::testing {

// CI runs (CI=true) set up every peer the tests meet; there a peer that is missing or can't start
// is a fault of the machine, not a reason to leave a test out.
inline bool underCi() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

inline ::testing::TestPartResult::Type skipOrFailure() {
    return underCi() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char* skipOrFailureHeading() {
    return underCi() ? "Failed: under CI every peer of the tests must be set up" : "Skipped";
}

}  // namespace pellora::testing

// For a test whose peer (a program, a display, a bus, the keyring, a package) can't be set up:
// outside CI it is skipped, saying why; under CI it fails with the same reason. Used like
// GTEST_SKIP(): `if (!peer) SKIP_OR_FAIL_UNDER_CI() << "why";`, in a test's body or its SetUp.
#define SKIP_OR_FAIL_UNDER_CI()                                                                 \
    return GTEST_MESSAGE_(::pellora::testing::skipOrFailureHeading(), ::pellora::testing::skipOrFailure())
