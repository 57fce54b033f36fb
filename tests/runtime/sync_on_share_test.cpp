// The synchronise phase on a share reached through the share client, when
// the share's server stops answering in the middle of the deletions.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "tests/runtime/engine_test_support.h"
#include "tests/support/samba_share.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using test::WriteFile;

class SyncOnShareTest : public test::TreeTest {};

int FilesIn(const std::string& folder) {
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) ++count;
    }
    return count;
}

TEST_F(SyncOnShareTest, AShareThatStopsAnsweringEndsTheDeletionsWithOneError) {
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    std::optional<std::string> result = test::RunInChild(
        [&] {
            test::SambaShare share(dir_ / "smb");
            // libsmbclient reads its configuration from HOME once per process.
            ::setenv("HOME", share.ClientHome("PC07").c_str(), 1);
            const std::string backup = share.servedFolder() + "/PC07";
            const std::string destination = "\\\\" + test::SambaShare::ServerName() + "\\" +
                                            test::SambaShare::ShareName() + "\\PC07";
            WriteFile(src_ + "/kept.txt", "kept");
            WriteFile(backup + "/kept.txt", "kept");
            for (int i = 0; i < 4; ++i) {
                WriteFile(backup + "/orphan-" + std::to_string(i) + ".txt", "orphan");
                WriteFile(backup + "/Old/orphan-" + std::to_string(i) + ".txt", "orphan");
            }
            auto signalShare = [&](int signal) {
                for (int pid : share.ProcessIds()) ::kill(pid, signal);
            };
            std::string out;
            {
                test::EngineRun engine;
                engine.AddJob(src_, destination).SyncMode = true;
                bool stopped = false;
                // At the first file of the backup that the synchronise phase
                // looks at: the server stops answering before it goes.
                engine.InstallHooks().afterReadabilityTest = [&](const std::string& path) {
                    if (stopped || !path.starts_with(destination)) return;
                    stopped = true;
                    signalShare(SIGSTOP);
                };
                engine.Run();
                out +=
                    test::ErrorsText(engine) + " | left " + std::to_string(FilesIn(backup)) + "\n";
                signalShare(SIGCONT);
            }
            // The server answers again: the next run finishes the deletions.
            test::EngineRun again;
            again.AddJob(src_, destination).SyncMode = true;
            again.Run();
            out += test::ErrorsText(again) + " | left " + std::to_string(FilesIn(backup));
            return out;
        },
        std::chrono::seconds(300));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, "ERROR_SHARE_LOST " + std::string("\\\\") + test::SambaShare::ServerName() +
                           "\\" + test::SambaShare::ShareName() + "\\PC07 | " +
                           test::SambaShare::ServerName() + "\nfiles 0 | left 9\n" +
                           "files 0 | left 1");
}

}  // namespace
}  // namespace halvora
