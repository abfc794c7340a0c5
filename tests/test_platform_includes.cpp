// The platform folder's modules include one another without a cycle. A module
// is a header and its source (hiddfu.h with hiddfu.cpp): a source that
// includes back a module that includes its own header closes a loop as surely
// as two headers do.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Carries the text itself, so the same check runs on made-up files and on those read from disk.
struct SourceFile {
    std::string name; // "hiddfu.cpp"
    std::string text;
};

using IncludeGraph = std::map<std::string, std::set<std::string>>;

// The module a file belongs to: its name without the extension.
std::string ModuleOf(const std::string &fileName)
{
    // Cuts at the last dot, so a.h and a.cpp both become a and share one node of the graph. A name
    // without a dot is kept whole.
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// Module -> the other platform modules it includes.
IncludeGraph GraphOf(const std::vector<SourceFile> &files)
{
    // The multiline option lets ^ match at the start of each line; without it only the first line
    // of a file could match. Spaces around the # are allowed, but a line that starts with // is
    // not matched. Only quoted paths under platform/ count.
    static const QRegularExpression include(
        QStringLiteral("^\\s*#\\s*include\\s*\"platform/([A-Za-z0-9_]+)\\.h\""),
        QRegularExpression::MultilineOption);
    IncludeGraph graph;
    for (const SourceFile &file : files) {
        const std::string module = ModuleOf(file.name);
        // Creates the entry even if the file includes nothing, so the module still appears in the
        // graph.
        graph[module];
        auto it = include.globalMatch(QString::fromStdString(file.text));
        while (it.hasNext()) {
            const std::string included = it.next().captured(1).toStdString();
            // A source including its own header is normal. Kept as an edge, it would be reported
            // as the loop a -> a.
            if (included != module)
                graph[module].insert(included);
        }
    }
    return graph;
}

// The first cycle found, as "a -> b -> a"; empty when there is none.
std::string FindCycle(const IncludeGraph &graph)
{
    // OnPath marks modules on the chain being followed, and meeting one again closes a loop. Done
    // marks those already searched without finding any. In a diamond, d is Done when it is reached
    // through c, so it is neither a loop nor searched twice. None comes first because a new map
    // entry starts at zero.
    enum class Mark { None, OnPath, Done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::string cycle;
    // A std::function, since the lambda has to call itself by name.
    std::function<bool(const std::string &)> visit = [&](const std::string &module) {
        marks[module] = Mark::OnPath;
        path.push_back(module);
        // Uses find because the graph is const and an included module may have no entry of its
        // own.
        const auto edges = graph.find(module);
        if (edges != graph.end()) {
            for (const std::string &next : edges->second) {
                if (marks[next] == Mark::OnPath) {
                    auto from = path.begin();
                    // Skips the modules that only lead to the loop: with the path x, a, b and an
                    // edge from b to a, the result is a -> b -> a. The search ends because a
                    // module marked OnPath is in path.
                    while (*from != next)
                        ++from;
                    for (; from != path.end(); ++from)
                        cycle += *from + " -> ";
                    cycle += next;
                    return true;
                }
                if (marks[next] == Mark::None && visit(next))
                    return true;
            }
        }
        path.pop_back();
        marks[module] = Mark::Done;
        return false;
    };
    // Starts from each unvisited module, since the graph may fall into separate parts. The map is
    // sorted by name, so the same files give the same text each time.
    for (const auto &entry : graph) {
        if (marks[entry.first] == Mark::None && visit(entry.first))
            return cycle;
    }
    return std::string();
}

struct CycleCase {
    const char *name;
    std::vector<SourceFile> files;
    const char *cycle; // "" for none
};

class IncludeCycleTest : public ::testing::TestWithParam<CycleCase> {};

TEST_P(IncludeCycleTest, FindsTheLoopThroughHeadersAndSources)
{
    const CycleCase &c = GetParam();
    EXPECT_EQ(FindCycle(GraphOf(c.files)), c.cycle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeCycleTest,
    ::testing::Values(
        CycleCase{"NoIncludes", {{"a.h", "#pragma once\n"}, {"a.cpp", "int x;\n"}}, ""},
        CycleCase{"SourceIncludesItsOwnHeader",
                  {{"a.h", "#pragma once\n"}, {"a.cpp", "#include \"platform/a.h\"\n"}},
                  ""},
        CycleCase{"SourceIncludesBackItsUser",
                  {{"a.cpp", "#include \"platform/a.h\"\n#include \"platform/b.h\"\n"},
                   {"b.h", "#pragma once\n"},
                   {"b.cpp", "#include \"platform/b.h\"\n\n#include \"platform/a.h\"\n"}},
                  "a -> b -> a"},
        CycleCase{"ThreeModulesInALoop",
                  {{"a.h", "#include \"platform/b.h\"\n"},
                   {"b.cpp", "  #  include \"platform/c.h\"\n"},
                   {"c.h", "#include \"platform/a.h\"\n"}},
                  "a -> b -> c -> a"},
        CycleCase{"DiamondIsNoLoop",
                  {{"a.h", "#include \"platform/b.h\"\n#include \"platform/c.h\"\n"},
                   {"b.h", "#include \"platform/d.h\"\n"},
                   {"c.cpp", "#include \"platform/d.h\"\n"},
                   {"d.h", "#include <string>\n#include \"other/a.h\"\n"}},
                  ""},
        CycleCase{
            "AnIncludeInACommentIsNotRead",
            {{"a.h", "#include \"platform/b.h\"\n"}, {"b.cpp", "// #include \"platform/a.h\"\n"}},
            ""}),
    [](const ::testing::TestParamInfo<CycleCase> &info) { return info.param.name; });

TEST(PlatformIncludes, HaveNoCycle)
{
    const QDir dir(QStringLiteral(VANTREL_SOURCE_DIR "/platform"));
    const QStringList names =
        dir.entryList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDir::Name);
    // A wrong folder would give an empty list and a graph without cycles, and the test would pass
    // without having checked anything.
    ASSERT_FALSE(names.isEmpty()) << dir.path().toStdString();
    std::vector<SourceFile> files;
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        files.push_back({name.toStdString(), file.readAll().toStdString()});
    }
    EXPECT_EQ(FindCycle(GraphOf(files)), "");
}

} // namespace
