#pragma once

#include <accountservice.h>
#include <keaccountstate.h>
#include <sandboxserver.h>

// The demo student signed in against the sandbox: a fresh token the sandbox
// knows, and the account values the lesson code reads.
inline KeAccountState &signInDemoStudent(SandboxServer &sandbox)
{
    KeAccountState &a = keAccountState();
    a = KeAccountState();
    a.token = QString::fromStdString(sandbox.accounts().issueToken());
    a.userId = "10086";
    a.loginName = AccountService::kDemoMobile;
    a.loginTime = "2026-12-12 09:00:00";
    return a;
}
