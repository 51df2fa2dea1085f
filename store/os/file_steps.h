// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "file_io.h"
#include "file_platform.h"

#include <QString>

// Inside the file layer: every file-system step is counted, so that a test
// can plan a fault for any one of them (fileio::FaultPlan), and a failed
// step becomes a text that names the file and the system's reason.
namespace fileio::steps {

enum class Verdict { Go, Fail, Short, FailAfter };

// Counts one file-system step and says what the test seam wants of it.
Verdict nextStep();
// The error a step failed after its call reports.
int plannedError();
// The ending a test asked the next scratch file to try first, once.
QString takeNextScratchEnding();

// A step whose call is made only when the seam lets it; a step failed after
// its call reports the planned error although the call took effect.
template<typename Call>
bool step(Call call)
{
    const Verdict verdict = nextStep();
    if (verdict == Verdict::Fail)
        return false;
    const bool done = call();
    if (verdict == Verdict::FailAfter) {
        fileplatform::setLastError(plannedError());
        return false;
    }
    return done;
}

// Names the file by its full path, so the user can find it whatever the
// working directory is. Keeps the system's error for the caller.
bool fail(QString *error, const char *what, const QString &path, const QString &detail = {});

} // namespace fileio::steps
