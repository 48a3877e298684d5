# Sources compiled on their own in unity builds (cmake/ZrTargets.cmake): in one batch with
# another file their file-local helpers (named after the #) would clash, or worse, a call would
# silently pick the other file's overload.
set(ZR_UNITY_SKIP
    # Local helpers named as a function of a header another file of the batch would bring in.
    src/admin/TournamentCommands.cpp  # WaitPosition() as in tournaments/TourneyDirector.h
    src/api/APIConnections.cpp  # Done() as in api/APIGameFamily.h (other files use its namespace)
    src/api/APIDispatch.cpp  # IsLoopbackAddress() as in admin/AdminAccess.h
    src/api/APITournaments.cpp  # F, kPauseRefusals as in APIRingGames.cpp
    src/api/Callbacks.cpp  # defines PCRE2_CODE_UNIT_WIDTH before its pcre2.h
    # crash/CrashSettings.h and foundation/GameTypes.h each define their own TPropType.
    src/service/ControlSocket.cpp
    src/service/CrashLoopNote.cpp
    src/service/GameServer.cpp
    src/service/Housekeeping.cpp
    src/service/MainService.cpp
    # tests/service/RoomProgram.h names steady_clock Clock, as platform/Clock.h names a function.
    tests/service/AccountDoorsEndToEndTest.cpp
    tests/service/DoorsAgreeEndToEndTest.cpp
    tests/service/InputsEndToEndTest.cpp
    tests/service/MoneyNotSavedTest.cpp
    tests/service/PlayerDataUnreadableTest.cpp
    tests/service/RingTableEndToEndTest.cpp
    tests/service/RoomEndToEndTest.cpp
    tests/service/TourneyEndToEndTest.cpp
    # A class member or base of a file-local type: a warning once the file is in a batch.
    src/accounts/Accounts.cpp  # ScopedAccountsModule::Impl
    tests/tournaments/TourneyTableBettingTest.cpp  # its fixture TourneyHandTest
    # File-local helpers, types or constants that another file of the target also defines.
    src/accounts/EMails.cpp  # Store()
    src/admin/AccountMoneyCommands.cpp  # Source()
    src/admin/ConnectionViews.cpp  # Add()
    src/admin/GameFiles.cpp  # Note()
    src/admin/LanguageCommands.cpp  # Add()
    src/admin/ListCommands.cpp  # Add()
    src/admin/ServerFiles.cpp  # Add()
    src/admin/SystemCommands.cpp  # Add()
    src/cards/HandEvalReference.cpp  # CheckHoleCount(), Kickers()
    src/crash/BugTrackers.cpp  # Lower()
    src/crash/CrashZip.cpp  # GetLE(), PutLE(), ReadWholeFile(), WriteAll()
    src/crash/DnsLookup.cpp  # Get16()
    src/crash/HttpUpload.cpp  # Lower(), ReadWhole()
    src/crash/ImageFiles.cpp  # GetLE(), PutBE(), PutLE()
    src/crash/MapFile.cpp  # Get32(), Put16()
    src/crash/ReportDelivery.cpp  # Lower()
    src/crash/SmtpClient.cpp  # Lower()
    src/foundation/TextUtils.cpp  # HexValue()
    src/platform/SmtpClient.cpp  # GlobalInit()
    src/platform/net/HttpRequest.cpp  # SameAscii()
    src/platform/net/HttpResponse.cpp  # SameAscii()
    src/platform/net/Tls.cpp  # Fail()
    src/players/SessionStart.cpp  # Setting()
    src/players/TableViews.cpp  # Head(), YN()
    src/ring/RingBlinds.cpp  # Next(), SeatCount()
    src/tablecore/Showdown.cpp  # SeatCount()
    src/tournaments/TourneyLevels.cpp  # Since()
    src/tournaments/TourneyTableHand.cpp  # Money(), Texts()
    src/tournaments/TourneyTableHistory.cpp  # Texts()
    tests/api/CallbacksTest.cpp  # Names() as the alias Names of other files
    tests/cards/SHA256Test.cpp  # Hex()
    tests/foundation/TextUtilsTest.cpp  # TempDir as test::TempDir of other files
    tests/crash/CrashZipTest.cpp  # RandomBytes()
    tests/crash/StackTraceTest.cpp  # Lines()
    tests/ring/RingCommandsTest.cpp  # ScopedSetting
    tests/service/SessionsViewTest.cpp  # Field()
    tests/tablecore/PotsPropertyTest.cpp  # U
    tests/tablecore/PotsTest.cpp  # Describe()
    tests/tablecore/ShowdownEvalTest.cpp  # U
    tests/tablecore/ShowdownTest.cpp  # Describe()
    tests/tournaments/ICMChopTest.cpp  # FakeTable as in TourneyTestSupport.h
    tests/tournaments/TourneyResultsTest.cpp  # C(), ReadAll()
    tests/tournaments/TourneyTablePotsTest.cpp  # C()
)
foreach(f ${ZR_UNITY_SKIP})
  set_source_files_properties(${CMAKE_SOURCE_DIR}/${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
