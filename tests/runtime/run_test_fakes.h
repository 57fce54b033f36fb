#pragma once
// Fakes shared by the run controller's and the backup window's tests: a
// platform that records its effects instead of having them, and a small copy
// engine that copies "blocks" between the gate's safe points until the test
// lets it finish.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/core/language.h"
#include "common/core/platform.h"
#include "runtime/core/run_controller.h"
#include "tests/support/wait_for.h"

namespace halvora::test {

class FakePlatform : public Platform {
public:
    std::string ComputerName() override { return "PC07"; }
    std::string ProgramFolder() override { return folder; }
    void Beep() override { ++beeps; }
    bool OpenDocument(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    bool RequestPowerOff() override {
        ++powerOffs;
        return true;
    }
    bool StartProgram(const std::string&, const std::vector<std::string>&,
                      const std::string&) override {
        return false;
    }
    std::string folder = "/nowhere/";
    int beeps = 0;
    int powerOffs = 0;
    std::vector<std::string> opened;
};

// Copies 100,000-byte "blocks" of ten-block files for job 1, passing the gate
// before each block, until `finish` is set; then records the given errors,
// ends the job like the real thread and asks for the close. While `hang` is
// set it stays away from the gate, as a thread stuck in a system call does.
class FakeEngine {
public:
    std::atomic<bool> finish{false};
    std::atomic<bool> hang{false};
    std::atomic<bool> hanging{false};
    std::atomic<long> blocks{0};
    std::atomic<bool> unwound{false};
    std::atomic<long long> finalPauseMs{-1};
    std::vector<TErrorEntry> errorsAtEnd;

    CopyWork Work() {
        return [this](const CopyWorkContext& c) {
            finalPauseMs = c.finalPause.count();
            c.log.AddLogEntry("HEADER", "", "", "");
            c.run.CurrentJob = 1;
            c.observer.JobCaption(LangText("MAIN_FORM", "INFO_2") + " 1 " +
                                  LangText("MAIN_FORM", "INFO_2_A") + " " +
                                  std::to_string(c.run.JobCount()));
            c.observer.AnimationOn();
            c.observer.PhaseChanged(2);
            c.run.Phase = 2;
            c.log.SaveLOGHEADER();
            while (c.gate.Pass()) {
                while (hang) {
                    hanging = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                hanging = false;
                if (finish) {
                    for (const TErrorEntry& e : errorsAtEnd) {
                        c.run.ErrorList.push_back(e);
                        c.log.AddLogEntry("ERROR", "", "", "");
                    }
                    c.log.SaveLOGEND();
                    c.run.RunParams.Finished = true;
                    c.observer.CloseRequest();
                    return;
                }
                long n = ++blocks;
                c.run.CopiedBytes += 100000;
                if (n % 10 == 0) {
                    ++c.run.CopiedFiles;
                    std::string name = "f" + std::to_string(n / 10);
                    c.log.AddLogEntry("COPY", c.run.Job(1).Source + "/" + name,
                                      c.run.Job(1).Destination + "/" + name, "1000000");
                }
                c.observer.CurrentPath(c.run.Job(1).Source + "/" + std::to_string(n));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            unwound = true;
        };
    }
    // Keeps the thread away from the gate; true once it is there.
    bool Hang() {
        hang = true;
        return WaitUntil([&] { return hanging.load(); }, std::chrono::seconds(10));
    }
    // The blocks copied go on growing.
    bool Running() const {
        long before = blocks;
        return WaitUntil([&] { return blocks > before + 2; }, std::chrono::seconds(10));
    }
};

}  // namespace halvora::test
