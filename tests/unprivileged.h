// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <QtGlobal>

// The ordinary user a test run as root acts as, and another ordinary user
// whose files it may find.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;
constexpr uid_t someoneElse = 4242;
constexpr gid_t someoneElsesGroup = 4242;

// Works as an ordinary user while it lives: root passes every permission
// check, so as root the test takes the identity of "nobody".
class Unprivileged
{
public:
    Unprivileged()
    {
        if (::geteuid() != 0)
            return;
        dropped = ::setgroups(0, nullptr) == 0 && ::setegid(nogroup) == 0
                && ::seteuid(nobody) == 0;
    }
    ~Unprivileged()
    {
        if (::geteuid() == 0 || ::seteuid(0) != 0)
            return;
        const gid_t rootGroup = 0;
        if (::setegid(0) != 0 || ::setgroups(1, &rootGroup) != 0)
            qFatal("could not return to root's identity");
    }
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;

    bool isUnprivileged() const { return dropped || ::geteuid() != 0; }

private:
    bool dropped = false;
};
