// Compiled alone by ctest, once as it should be written and once for each
// mistake, which must not compile.
#include "platform/rooms/NetworkView.h"

namespace {
constexpr RemoteCall<int, float> CHANGE_HEALTH_CALL{"OnChangeHealthNetwork"};
}

void Send(NetworkView& view) {
#if defined(ZF_CASE_MISSPELT_NAME)
    view.Call(CHANGE_HEALHT_CALL, ToOthers, 3001, -20.0f);
#elif defined(ZF_CASE_STRING_NAME)
    view.Call("OnChangeHealthNetwork", ToOthers, 3001, -20.0f);
#elif defined(ZF_CASE_WRONG_TYPE)
    view.Call(CHANGE_HEALTH_CALL, ToOthers, 3001, -20.0);
#elif defined(ZF_CASE_MISSING_ARGUMENT)
    view.Call(CHANGE_HEALTH_CALL, ToOthers, 3001);
#else
    view.Call(CHANGE_HEALTH_CALL, ToOthers, 3001, -20.0f);
#endif
}
