// KVDATA import on JSON documents as a sysop's editor, a script or a damaged file leaves
// them, into an empty game directory. A document is refused with a message and nothing
// written, or imported; the game it gives exports to a document that imports back without a
// change, and exports again to the same text.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "datatool/driver.h"
#include "fuzz/fuzz_support.h"

using namespace kv;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

ToolRun run_tool(GameDir& dir, std::vector<std::string> args, const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    DataSession session{dir, in, out, err, Charset::kUtf8};
    ToolRun run;
    run.status = run_data_tool(session, args);
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::WorkDir work;
    GameDir& dir = work.fill({});
    const std::string document(fuzz::as_text({data, size}));

    const ToolRun imported = run_tool(dir, {"import", "-"}, document);
    if (imported.status == kDataRefused) {
        fuzz::check(!imported.err.empty(), "a document refused without a message");
        fuzz::check(work.contents().empty(), "a refused document wrote files");
        return 0;
    }
    fuzz::check(imported.status == kDataDone, "import neither refused nor done: " + imported.err);
    const fuzz::FileSet game = work.contents();

    const ToolRun exported = run_tool(dir, {"export"}, "");
    fuzz::check(exported.status == kDataDone, "the imported game does not export: " + exported.err);
    const ToolRun again = run_tool(dir, {"import", "-"}, exported.out);
    fuzz::check(again.status == kDataDone, "the export does not import: " + again.err);
    fuzz::check(again.out == "KVDATA: the game already holds the document; no file was changed.\n",
                "the export of an imported game changes it: " + again.out);
    fuzz::check(work.contents() == game, "importing the export changed the files");
    const ToolRun second = run_tool(dir, {"export"}, "");
    fuzz::check(second.status == kDataDone && second.out == exported.out,
                "a second export differs from the first");
    return 0;
}
