// The remote-access client's entries as the runtime keeps and calls them:
// each variable has the type of the entry the client declares, so that no
// call goes through a pointer of another function type.
#include <gtest/gtest.h>

#include <type_traits>

#include "client/include/remclnt/remcall.h"
#include "client/include/remclnt/remclnt.h"
#include "client/include/remclnt/remexec.h"
#include "runtime/progmgmt/clientlib.h"

namespace {

template <typename Kept, typename Entry>
constexpr bool same = std::is_same_v<Kept, Entry>;

TEST(ClientEntries, EveryEntryIsKeptAsItsOwnType) {
  static_assert(same<decltype(AClRegProcFunc), decltype(&AClientRegisterProcedure)>);
  static_assert(same<decltype(AClDisconnectFunc), decltype(&AClientDisconnectFromServer)>);
  static_assert(same<decltype(AClSetGetPwdFunc), decltype(&AClientSetGetPwdFunc)>);
  static_assert(same<decltype(AClPasswordFunc), decltype(&AClientPassword)>);
  static_assert(same<decltype(ZakConnectCallRemoteFunc), decltype(&ZakConnectCallRemote)>);
  static_assert(same<decltype(ZakConnectCancelRemoteFunc), decltype(&ZakConnectCancelRemote)>);
  static_assert(same<decltype(ZakConnectStartupFunc), decltype(&ZakConnectStartup)>);
  static_assert(same<decltype(ZakConnectShutdownFunc), decltype(&ZakConnectShutdown)>);
  static_assert(same<decltype(ZakConnectCallASyncFunc), decltype(&ZakConnectCallASync)>);
  static_assert(same<decltype(AClPTRTConnectFunc), decltype(&AClientPTRTConnect)>);
  static_assert(same<decltype(AClPTRTSendFunc), decltype(&AClientPTRTSend)>);
  static_assert(same<decltype(AClPTRTRecvFunc), decltype(&AClientPTRTRecv)>);
  static_assert(same<decltype(AClPTRTStatusFunc), decltype(&AClientPTRTStatus)>);
  static_assert(same<decltype(AClPTRTStopFunc), decltype(&AClientPTRTStop)>);
  static_assert(same<decltype(AClPTRTCloseFunc), decltype(&AClientPTRTClose)>);
  // The password prompt the runtime installs is of the client's prompt type.
  static_assert(same<AClGetPwdType, AClientGetPwdFunc>);
  SUCCEED();
}

}  // namespace
