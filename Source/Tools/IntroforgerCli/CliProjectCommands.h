#pragma once

#include "CliCommon.h"

extern const char* const CLI_NEW_USAGE;
extern const char* const CLI_CONFIG_USAGE;
extern const char* const CLI_CONFIGS_USAGE;
extern const char* const CLI_DLLS_USAGE;
extern const char* const CLI_EXE_USAGE;
extern const char* const CLI_RUN_USAGE;
extern const char* const CLI_MINIFY_USAGE;
extern const char* const CLI_ZIP_USAGE;

int RunNewCommand(const TCliArguments& AArguments);
int RunConfigCommand(const TCliArguments& AArguments);
int RunConfigsCommand(const TCliArguments& AArguments);
int RunDllsCommand(const TCliArguments& AArguments);
int RunExeCommand(const TCliArguments& AArguments);
int RunRunCommand(const TCliArguments& AArguments);
int RunMinifyCommand(const TCliArguments& AArguments);
int RunZipCommand(const TCliArguments& AArguments);

#include "Engine/UEngine.h"

#include <memory>

// Environment variable that sets how long one request to the testing libraries may take,
// in milliseconds (COMMAND_QUEUE_TIMEOUT_MILLISECONDS when unset).
inline constexpr const char* CLI_COMMAND_TIMEOUT_VARIABLE = "INTROFORGER_COMMAND_TIMEOUT_MS";

// The engine with the project loaded, its log printed; PROJECT is a project file or a
// folder that holds one. A missing project raises an error.
std::unique_ptr<TEngine> LoadCliProject(const std::string& AProject);

// The last crash, hang or failure of the testing libraries that an engine of LoadCliProject
// logged; empty when there was none.
const std::string& LastPreviewErrorLine();
