// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_steps.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <utility>

namespace fileio {
namespace {

namespace os = fileplatform;

// Each thread has its own plan: a search reading files in the background
// must not move the step a test planned its fault for.
thread_local FaultPlan *installedPlan = nullptr;

} // namespace

// Plans on one thread nest like a stack: each remembers the one it displaced and the destructor
// puts that one back. They must therefore end in reverse order, on the thread that made them.
FaultPlan::FaultPlan() : previous(std::exchange(installedPlan, this)) { }

FaultPlan::~FaultPlan()
{
    installedPlan = previous;
}

FaultPlan *FaultPlan::ofThisThread()
{
    return installedPlan;
}

void FaultPlan::inject(int step, int error, FaultMode mode)
{
    this->step = step;
    this->error = error;
    this->mode = mode;
    // Counting restarts here, so step means the n-th step after this call, not after the plan was
    // made.
    taken = 0;
}

void FaultPlan::actBefore(int step, std::function<void()> action)
{
    actionStep = step;
    this->action = std::move(action);
}

void FaultPlan::reset()
{
    inject(0, 0, FaultMode::Once);
    actBefore(0, {});
    scratchEnding.clear();
}

// What the steps ask of the plan.
struct FaultPlanSteps
{
    static steps::Verdict next(FaultPlan &p)
    {
        using steps::Verdict;
        if (p.action && p.taken + 1 == p.actionStep) {
            // Taken out first: what it does may take steps of its own,
            // which count as steps too.
            const std::function<void()> action = std::exchange(p.action, {});
            action();
        }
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
    static int error(const FaultPlan &p) { return p.error ? p.error : EIO; }
    static QString takeScratchEnding(FaultPlan &p) { return std::exchange(p.scratchEnding, {}); }
};

namespace steps {

Verdict nextStep()
{
    return installedPlan ? FaultPlanSteps::next(*installedPlan) : Verdict::Go;
}

int plannedError()
{
    return installedPlan ? FaultPlanSteps::error(*installedPlan) : EIO;
}

QString takeNextScratchEnding()
{
    // Taking the ending also clears it, so a second scratch file gets an empty string.
    return installedPlan ? FaultPlanSteps::takeScratchEnding(*installedPlan) : QString();
}

// Names the file by its full path, so the user can find it whatever the
// working directory is.
bool fail(QString *error, const char *what, const QString &path, const QString &detail)
{
    // Building the text below may itself change the system's last error, so it is saved first and
    // restored for the caller.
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
    if (installedPlan)
        installedPlan->inject(step, error, mode);
}

void resetFaults()
{
    if (installedPlan)
        installedPlan->reset();
}

int stepsTaken()
{
    return installedPlan ? installedPlan->stepsTaken() : 0;
}

void setNextScratchEnding(const QString &ending)
{
    if (installedPlan)
        installedPlan->setNextScratchEnding(ending);
}

} // namespace fileio
