/*
 * Provides the single process-wide account state, created on first use.
 */
#include "keaccountstate.h"

KeAccountState &keAccountState()
{
    static KeAccountState state;
    return state;
}
