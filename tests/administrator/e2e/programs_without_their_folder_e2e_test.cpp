// Without /proc a program cannot tell its own folder. It must then never
// read the working folder's Language.ini instead: whoever chose that folder
// would choose who may start what. The real programs, with an empty /proc in
// a private mount namespace, started in a folder whose Language.ini admits
// everybody.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace ht = halvora::test;

constexpr const char* kReason = "cannot tell its own folder";

class ProgramsWithoutTheirFolder : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = ht::MakeProgramFolder(dir_.path(), "");
        // The working folder: texts, a block that admits every computer, a
        // script and a runtime of its own.
        ht::WriteFile(work_ + "/Language.ini",
                      ht::DeliveredLanguageIniWith("NOT_SECURE=ALLOW\r\nSCRIPTS_PATH=" + work_ +
                                                   "\r\nRUNTIME_PATH=" + work_ + "/runtime\r\n"));
        ht::WriteFile(work_ + "/Daily.script", "/S:" + work_ + "/src /D:" + work_ + "/dst\r\n");
        ht::WriteFile(work_ + "/src/a.txt", "a\r\n");
        ht::WriteFile(work_ + "/runtime", "#!/bin/sh\ntouch '" + work_ + "/started'\n");
        ASSERT_EQ(::chmod((work_ + "/runtime").c_str(), 0755), 0);
        ht::ProcessResult probe = Run({"true"});
        if (probe.exitCode != 0) GTEST_SKIP() << "no private mount namespace here";
    }

    // PROGRAM ARGS... with an empty /proc, in the working folder.
    ht::ProcessResult Run(std::vector<std::string> argv) {
        std::vector<std::string> wrapped = {"unshare",
                                            "--mount",
                                            "--propagation",
                                            "private",
                                            "sh",
                                            "-c",
                                            "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
        wrapped.insert(wrapped.end(), argv.begin(), argv.end());
        ht::ProcessOptions options = ht::UnattendedRunOptions(work_);
        options.environment["HALVORA_STARTER_AUTOSTART"] = "Daily";
        return ht::RunProcess(wrapped, options);
    }

    ht::TempDir dir_;
    std::string program_;
    const std::string work_ = dir_ / "work";
};

TEST_F(ProgramsWithoutTheirFolder, NothingIsReadFromTheWorkingFolder) {
    ht::ProcessResult starter = Run({program_ + "/halvora-starter"});
    EXPECT_EQ(starter.exitCode, 1);
    EXPECT_NE(starter.standardError.find(std::string("halvora-starter: ").append(kReason)),
              std::string::npos)
        << starter.standardError;
    EXPECT_FALSE(ht::Exists(work_ + "/started"));

    ht::ProcessResult runtime =
        Run({program_ + "/halvora", "/BACKUP", work_ + "/Daily.script", "/DAY:ALL"});
    EXPECT_NE(runtime.exitCode, 0);
    EXPECT_NE(runtime.standardError.find(kReason), std::string::npos) << runtime.standardError;
    EXPECT_FALSE(ht::Exists(work_ + "/dst"));

    ht::ProcessResult admin = Run({program_ + "/halvora-admin"});
    EXPECT_EQ(admin.exitCode, 1);
    EXPECT_NE(admin.standardError.find(std::string("halvora-admin: ").append(kReason)),
              std::string::npos)
        << admin.standardError;
}

}  // namespace
}  // namespace halvora
