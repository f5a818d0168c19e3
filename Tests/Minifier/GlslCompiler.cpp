#include "GlslCompiler.h"

#include "Common/UTextFiles.h"
#include "Script/UCommandExecution.h"
#include "Support/TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

// The disassembly in a form that two spellings of one program share: every id of the
// module level (types, constants, global variables) is named by what it is, and so is every
// value a function computes without side effects (by its operation and operands); those
// values are listed per block in sorted order. What glslang emits in the order the text
// names things (constants, uniform loads, arithmetic that does not depend on each other)
// thus does not count, while every computed value, store, call, load of memory the shader
// writes and branch does, in its place; only the phis of a block may come in any order, and
// reads of uniforms and inputs anywhere.
std::string CanonicalDisassembly(const std::string& ADisassembly)
{
    std::vector<std::string> lines;
    std::istringstream in(ADisassembly);
    for (std::string line; std::getline(in, line);) {
        const size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos && line[first] != ';')
            lines.push_back(line.substr(first));
    }
    auto resultId = [](const std::string& ALine) {
        return ALine.starts_with("%") && ALine.find(" = ") != std::string::npos ? ALine.substr(0, ALine.find(" = "))
                                                                                 : std::string();
    };
    auto operation = [&](const std::string& ALine) {
        const std::string id = resultId(ALine);
        std::istringstream words(id.empty() ? ALine : ALine.substr(id.size() + 3));
        std::string op;
        words >> op;
        return op;
    };
    auto words = [&](const std::string& ALine) {
        std::vector<std::string> result;
        const std::string id = resultId(ALine);
        std::istringstream in(id.empty() ? ALine : ALine.substr(id.size() + 3));
        for (std::string word; in >> word;)
            result.push_back(word);
        return result;
    };
    // "vec3(v.xyx)" is built from the components of v, "v.xyx" shuffles them: one value.
    // Components taken out for nothing else go too.
    std::map<std::string, std::vector<std::string>> extracts; // id -> {vector, index}
    for (const auto& line : lines)
        if (operation(line) == "OpCompositeExtract" && words(line).size() == 4)
            extracts[resultId(line)] = {words(line)[2], words(line)[3]};
    std::set<std::string> replaced;
    for (auto& line : lines) {
        if (operation(line) != "OpCompositeConstruct")
            continue;
        const auto parts = words(line);
        std::string vector;
        std::string indexes;
        bool shuffle = parts.size() > 3;
        for (size_t k = 2; k < parts.size() && shuffle; ++k) {
            auto found = extracts.find(parts[k]);
            shuffle = found != extracts.end() && (vector.empty() || found->second[0] == vector);
            if (shuffle) {
                vector = found->second[0];
                indexes += " " + found->second[1];
            }
        }
        if (!shuffle)
            continue;
        for (size_t k = 2; k < parts.size(); ++k)
            replaced.insert(parts[k]);
        line = resultId(line) + " = OpVectorShuffle " + parts[1] + " " + vector + " " + vector + indexes;
    }
    for (const auto& id : replaced) {
        const bool used = std::any_of(lines.begin(), lines.end(), [&](const std::string& ALine) {
            const auto parts = words(ALine);
            return resultId(ALine) != id && std::find(parts.begin(), parts.end(), id) != parts.end();
        });
        if (!used)
            std::erase_if(lines, [&](const std::string& ALine) { return resultId(ALine) == id; });
    }
    const auto body = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& A) { return A.find("OpFunction ") != std::string::npos; });
    std::map<std::string, std::string> names;
    std::map<std::string, std::string> decorations;
    for (auto it = lines.begin(); it != body; ++it)
        if (it->starts_with("OpDecorate %") || it->starts_with("OpMemberDecorate %")) {
            std::istringstream words(*it);
            std::string op, id;
            words >> op >> id;
            decorations[id] += " [" + it->substr(op.size() + 1 + id.size()) + "]";
        }
    auto substitute = [&](const std::string& AText) {
        std::string result;
        std::istringstream words(AText);
        for (std::string word; words >> word;) {
            auto found = names.find(word);
            result += (result.empty() ? "" : " ") + (found != names.end() ? found->second : word);
        }
        return result;
    };
    for (auto it = lines.begin(); it != body; ++it) {
        const std::string id = resultId(*it);
        if (!id.empty())
            names[id] = "(" + substitute(it->substr(id.size() + 3)) + decorations[id] + ")";
    }
    // Values with a place of their own are numbered in order; the others are named by what
    // they compute. A load is such a value unless it reads what the shader cannot write.
    auto readOnly = [&](const std::string& ALine) {
        std::istringstream words(ALine.substr(resultId(ALine).size() + 3));
        std::string op, type, pointer;
        words >> op >> type >> pointer;
        const std::string& named = names.count(pointer) ? names[pointer] : pointer;
        return named.starts_with("(OpVariable") &&
               (named.find(" Uniform") != std::string::npos || named.find(" Input") != std::string::npos);
    };
    auto ordered = [&](const std::string& ALine) {
        static const std::set<std::string> PLACED = {"OpFunction", "OpFunctionParameter", "OpLabel", "OpVariable",
                                                     "OpPhi",      "OpFunctionCall",      "OpLoad"};
        const std::string op = operation(ALine);
        return (PLACED.contains(op) && !(op == "OpLoad" && readOnly(ALine))) || op.starts_with("OpAtomic") ||
               op.starts_with("OpImageWrite");
    };
    // A block's phis all take their values at once, so their order means nothing: they are
    // sorted by type and by what they are named after so far (the values coming from earlier
    // blocks; those of a loop's back edge are not named yet). Blocks come after the blocks
    // that dominate them, so everything else is named after what is named before it.
    auto phiKey = [&](const std::string& ALine) {
        std::string key;
        for (const auto& word : words(ALine))
            key += (names.contains(word) ? names[word] : std::string("?")) + " ";
        return key;
    };
    int counter = 0;
    for (auto it = body; it != lines.end(); ++it) {
        if (operation(*it) == "OpPhi" && (it == body || operation(*(it - 1)) != "OpPhi")) {
            const auto last =
                std::find_if(it, lines.end(), [&](const std::string& ALine) { return operation(ALine) != "OpPhi"; });
            std::vector<std::pair<std::string, std::string>> phis;
            for (auto phi = it; phi != last; ++phi)
                phis.emplace_back(phiKey(*phi), *phi);
            std::stable_sort(phis.begin(), phis.end(),
                             [](const auto& A, const auto& B) { return A.first < B.first; });
            for (size_t k = 0; k < phis.size(); ++k)
                *(it + static_cast<long>(k)) = phis[k].second;
        }
        const std::string id = resultId(*it);
        if (id.empty())
            continue;
        if (ordered(*it)) {
            names[id] = "%s" + std::to_string(counter++);
        } else {
            char hash[32];
            std::snprintf(hash, sizeof hash, "%%v%zx", std::hash<std::string>{}(substitute(it->substr(id.size() + 3))));
            names[id] = hash;
        }
    }
    std::vector<std::string> module;
    for (auto it = lines.begin(); it != body; ++it)
        module.push_back(resultId(*it).empty() ? substitute(*it) : names[resultId(*it)]);
    std::sort(module.begin(), module.end());
    std::string result;
    for (const auto& line : module)
        result += line + "\n";
    std::vector<std::string> values; // of the current block
    auto flush = [&] {
        std::sort(values.begin(), values.end());
        for (const auto& value : values)
            result += value + "\n";
        values.clear();
    };
    for (auto it = body; it != lines.end(); ++it) {
        // What memory the shader cannot write holds is the same wherever it is read: such a
        // load is named by what it reads, and its place does not count.
        if (operation(*it) == "OpLoad" && readOnly(*it))
            continue;
        const std::string line = substitute(*it);
        if (operation(*it) == "OpLabel")
            flush();
        if (!resultId(*it).empty() && !ordered(*it))
            values.push_back(line);
        else
            result += line + "\n";
    }
    flush();
    return result;
}

} // namespace

std::string GlslangValidatorPath()
{
    static const std::string path = FindFileFromSearchPath("glslangValidator");
    return path;
}

TGlslCompileResult CompileFragmentShader(const std::string& AFolder, const std::string& AName,
                                         const std::string& AText)
{
    const std::string file = AFolder + AName + ".frag";
    SaveStringToFileAtomically(file, AText);
    TProgramRun run = RunProgram(GlslangValidatorPath(), {file});
    return {run.ExitCode == 0, run.Output};
}

TGlslCompileResult SpirvOfFragmentShader(const std::string& AFolder, const std::string& AName,
                                         const std::string& AText)
{
    const std::string file = AFolder + AName + ".frag";
    const std::string spirv = AFolder + AName + ".spv";
    SaveStringToFileAtomically(file, AText);
    // OpenGL SPIR-V, locations and bindings assigned automatically, no names (-g0),
    // optimised, with the ids numbered afresh: what is left is what the shader computes.
    TProgramRun run =
        RunProgram(GlslangValidatorPath(), {"-G", "--aml", "--amb", "-g0", "-Os", "-o", spirv, file});
    if (run.ExitCode != 0)
        return {false, run.Output};
    const std::string optimiser = FindFileFromSearchPath("spirv-opt");
    if (!optimiser.empty()) {
        run = RunProgram(optimiser, {"--compact-ids", spirv, "-o", spirv});
        if (run.ExitCode != 0)
            return {false, run.Output};
    }
    const std::string disassembler = FindFileFromSearchPath("spirv-dis");
    if (!disassembler.empty()) {
        run = RunProgram(disassembler, {"--raw-id", "--no-header", spirv});
        if (run.ExitCode != 0)
            return {false, run.Output};
        return {true, CanonicalDisassembly(run.Output)};
    }
    return {true, LoadFileToString(spirv)};
}

std::string WithShadertoyHost(const std::string& AShader, const std::string& AExtraMain)
{
    return "#version 330\n"
           "uniform vec3 iResolution;\nuniform float iTime;\nuniform float iTimeDelta;\nuniform int iFrame;\n"
           "uniform vec4 iMouse;\nuniform vec4 iDate;\nuniform sampler2D iChannel0;\nuniform sampler2D iChannel1;\n"
           "out vec4 hostColor;\n" +
           AShader + "\nvoid main()\n{\n    mainImage(hostColor, gl_FragCoord.xy);\n" + AExtraMain + "}\n";
}

std::string SampleShaderPath(const std::string& AName)
{
    return std::string(MINIFIER_SHADER_DIR) + "/" + AName;
}
