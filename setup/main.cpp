// setup: the printer configuration program of the Flickbinder catalogue.

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue_folder.h"
#include "catalogue/catalogue_lock.h"
#include "catalogue/program_name.h"
#include "platform/command_line.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_backend.h"
#include "setup/batch/batch_modes.h"
#include "setup/command_line.h"
#include "setup/screens/program.h"

int main(int argc, char** argv) {
  namespace cli = platform::command_line;
  const cli::Invocation invocation = cli::ReadInvocation(argc, argv, "setup");
  if (const auto answered = cli::AnswerHelpOrVersion(invocation, config::SetupHelpText)) {
    return *answered;
  }
  const std::string& name = invocation.name;
  config::SetProgramName(name);
  const std::vector<std::string>& args = invocation.args;
  config::SetupCommandLine commandLine;
  std::string error;
  if (!config::ParseSetupCommandLine(args, &commandLine, &error)) {
    return cli::UsageError(name, error);
  }
  const config::FolderChoice folder =
      config::ChooseCatalogueFolder(config::FolderFactsOfThisProcess(commandLine.dir));
  if (folder.folder.empty()) {
    cli::PrintNamedLine(stderr, name, folder.error);
    return 1;
  }
  if (const std::string dangling = config::DanglingCatalogueLink(folder.folder);
      !dangling.empty()) {
    cli::PrintNamedLine(stderr, name, dangling);
    return 1;
  }
  if (commandLine.mode != config::SetupMode::kInteractive) {
    platform::headless::InstallHeadlessBackend(platform::host::Host());
    return config::RunBatchMode(commandLine, folder.folder, name);
  }
  if (!platform::terminal::OpenTerminal(&error)) {
    cli::PrintNamedLine(stderr, name, error);
    return 1;
  }
  platform::terminal::InstallTerminalBackend(platform::host::Host());
  platform::ExitProgram(config::RunSetupProgram(commandLine.displayArgs, folder.folder));
}
