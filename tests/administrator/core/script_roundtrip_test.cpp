// The contract between the script editor and the runtime: every line the
// editor writes is read by the runtime's own loader into exactly the job the
// administrator entered, and the editor reads its own lines back unchanged.
// Checked over many generated jobs; the generator is seeded, so a failure
// names a job that can be reproduced.

#include <gtest/gtest.h>

#include <random>

#include "administrator/core/job_check.h"
#include "administrator/core/script_reader.h"
#include "administrator/core/script_writer.h"
#include "common/core/language.h"
#include "common/core/text_file.h"
#include "runtime/core/script_loader.h"

namespace halvora::admin {
namespace {

// Pieces that paths and lists are built from: blanks, field names where they
// do not start a field, the placeholder, UTF-8 and Latin-1 bytes, and now and
// then what the editor must refuse (" /", a blank at the end, a line break).
const char* const kPieces[] = {"/",           "/",
                               "/",           "home",
                               "ann",         "My Docs",
                               "a b",         "x",
                               "Daten",       "\xC3\xA9t\xC3\xA9",
                               "caf\xE9",     "$COMPUTERNAME$",
                               "/sync",       "/SYNC",
                               "/L:",         "/A:",
                               "/S:",         "/D:",
                               "FILES_SKIP:", "/FILES_ONLY:",
                               "-",           ".",
                               "..",          "TRUE",
                               " ",           "\t",
                               " /",          "\\",
                               "$",           "%",
                               "\"",          "'",
                               ";",           "\n"};

class JobGenerator {
public:
    explicit JobGenerator(unsigned seed) : random_(seed) {}

    std::string Value(int maxPieces, bool rootedPath) {
        std::string value = rootedPath ? "/" : "";
        int pieces = Pick(0, maxPieces);
        for (int i = 0; i < pieces; ++i) {
            const char* piece = kPieces[Pick(0, std::size(kPieces) - 1)];
            // The rare pieces stay rare.
            if ((std::string(piece) == " /" || std::string(piece) == "\n") && Pick(0, 3) != 0) {
                piece = "x";
            }
            value += piece;
        }
        return value;
    }

    ScriptJob Job() {
        ScriptJob job;
        job.Source = Value(6, Pick(0, 9) != 0);
        job.Destination = Value(6, Pick(0, 9) != 0);
        job.CopyAlways = Pick(0, 1) == 1;
        job.Sync = Pick(0, 1) == 1;
        job.LogFile = Pick(0, 2) == 0 ? std::string() : Value(4, true);
        job.Filter = static_cast<FilterChoice>(Pick(0, 2));
        if (job.Filter != FilterChoice::AllFiles) {
            static const char* const kLists[] = {"",     "tmp",       "doc xls", "doc;xls;",
                                                 "pdf ", "\xE9t\xE9", "a/b",     "bak /x"};
            job.Extensions = kLists[Pick(0, std::size(kLists) - 1)];
        }
        return job;
    }

private:
    int Pick(size_t low, size_t high) {
        return static_cast<int>(std::uniform_int_distribution<size_t>(low, high)(random_));
    }
    std::mt19937 random_;
};

// What the runtime must make of the job the administrator entered.
TJob Expected(const ScriptJob& job, const std::string& computer) {
    TJob expected;
    expected.Source = ReplaceComputerName(job.Source, computer);
    expected.Destination = ReplaceComputerName(job.Destination, computer);
    expected.LogFile = ReplaceComputerName(job.LogFile, computer);
    expected.SyncMode = job.Sync;
    expected.CopyAlways = job.CopyAlways;
    expected.FilterKind = static_cast<std::int32_t>(job.Filter);
    if (job.Filter != FilterChoice::AllFiles) expected.FilterList = job.Extensions;
    return expected;
}

std::string Describe(const TJob& j) {
    return "S[" + j.Source + "] D[" + j.Destination + "] L[" + j.LogFile + "] A" +
           std::to_string(j.CopyAlways) + " SYNC" + std::to_string(j.SyncMode) + " F" +
           std::to_string(j.FilterKind) + "[" + j.FilterList + "]";
}

TEST(ScriptRoundTrip, TheRuntimeReadsEveryWrittenJobAsEntered) {
    const std::string computer = "PC07";
    ScriptContext context;
    context.ComputerName = computer;
    JobGenerator generator(20261216);
    int accepted = 0;
    int refused = 0;
    for (int i = 0; i < 20000; ++i) {
        ScriptJob job = generator.Job();
        JobCheck check = CheckJob(job);
        std::string line = JobLine(job);
        // Read as the runtime reads a file: line by line.
        bool anyLog = false;
        std::optional<TJob> read;
        int jobsRead = 0;
        for (const std::string& part : SplitLines(line + "\r\n")) {
            if (std::optional<TJob> one = ParseJobLine(part, context, anyLog)) {
                if (++jobsRead == 1) read = one;
            }
        }
        if (jobsRead > 1) read.reset();
        if (check.RefusedField != JobField::None) {
            // Every refusal guards against a real misreading.
            ++refused;
            EXPECT_TRUE(!read || Describe(*read) != Describe(Expected(job, computer)))
                << "refused needlessly: " << line;
            continue;
        }
        if (check.Question == JobQuestion::EmptyFolder) {
            // The runtime skips such a job; the administrator was asked.
            EXPECT_FALSE(read) << line;
            continue;
        }
        ++accepted;
        ASSERT_TRUE(read) << line;
        TJob expected = Expected(job, computer);
        ASSERT_EQ(Describe(*read), Describe(expected)) << line;
        EXPECT_EQ(read->LogOn, expected.LogFile.size() >= 2) << line;
    }
    // The generator must reach both sides, or the test proves little.
    EXPECT_GT(accepted, 5000);
    EXPECT_GT(refused, 1000);
}

TEST(ScriptRoundTrip, TheEditorReadsItsOwnLinesBackUnchanged) {
    JobGenerator generator(77);
    std::vector<ScriptJob> jobs;
    for (int i = 0; i < 20000; ++i) {
        ScriptJob job = generator.Job();
        if (CheckJob(job).RefusedField != JobField::None) continue;
        // A list kept while all files are chosen is not part of the job.
        if (job.Filter == FilterChoice::AllFiles) job.Extensions.clear();
        std::optional<ScriptJob> read = ReadJobLine(JobLine(job));
        ASSERT_TRUE(read) << JobLine(job);
        ASSERT_EQ(*read, job) << JobLine(job);
        jobs.push_back(job);
    }
    // Opening a written script and saving it again writes the same bytes.
    const std::string content = ScriptContent(jobs);
    EXPECT_EQ(ScriptContent(ReadScriptContent(content)), content);
}

}  // namespace
}  // namespace halvora::admin
