#include "file_steps.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace fileio {
namespace {

namespace os = fileplatform;

struct FaultPlan
{
    int step = 0;
    int error = 0;
    FaultMode mode = FaultMode::Once;
    int taken = 0;
};

// Each thread counts its own steps: a search reading files in the
// background must not move the step a test planned its fault for.
FaultPlan &plan()
{
    thread_local FaultPlan faults;
    return faults;
}

QString &nextScratchEnding()
{
    static QString ending;
    return ending;
}

} // namespace

namespace steps {

Verdict nextStep()
{
    FaultPlan &p = plan();
    ++p.taken;
    if (p.step <= 0 || p.taken < p.step)
        return Verdict::Go;
    switch (p.mode) {
    case FaultMode::Crash:
        if (p.taken == p.step)
            std::_Exit(77);
        return Verdict::Go;
    case FaultMode::ShortWrite:
        return p.taken == p.step ? Verdict::Short : Verdict::Go;
    case FaultMode::FailAfter:
        return p.taken == p.step ? Verdict::FailAfter : Verdict::Go;
    case FaultMode::Once:
        if (p.taken != p.step)
            return Verdict::Go;
        break;
    case FaultMode::Persistent:
        break;
    }
    os::setLastError(p.error);
    return Verdict::Fail;
}

int plannedError()
{
    return plan().error ? plan().error : EIO;
}

QString takeNextScratchEnding()
{
    return std::exchange(nextScratchEnding(), QString());
}

// Names the file by its full path, so the user can find it whatever the
// working directory is.
bool fail(QString *error, const char *what, const QString &path, const QString &detail)
{
    const int saved = os::lastError();
    if (error) {
        *error = QStringLiteral("Could not %1 \"%2\"%3: %4.")
                         .arg(QLatin1String(what),
                              QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), detail,
                              os::errorText(saved));
    }
    os::setLastError(saved);
    return false;
}

} // namespace steps

void injectFault(int step, int error, FaultMode mode)
{
    plan() = FaultPlan{step, error, mode, 0};
}

void resetFaults()
{
    plan() = FaultPlan();
}

int stepsTaken()
{
    return plan().taken;
}

void setNextScratchEnding(const QString &ending)
{
    nextScratchEnding() = ending;
}

} // namespace fileio
