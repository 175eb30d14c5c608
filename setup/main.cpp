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
  if (const auto answered = cli::AnswerHelpOrVersion(invocation, setup::SetupHelpText)) {
    return *answered;
  }
  const std::string& name = invocation.name;
  catalogue::SetProgramName(name);
  const std::vector<std::string>& args = invocation.args;
  setup::SetupCommandLine commandLine;
  std::string error;
  if (!setup::ParseSetupCommandLine(args, &commandLine, &error)) {
    return cli::UsageError(name, error);
  }
  const catalogue::FolderChoice folder =
      catalogue::ChooseCatalogueFolder(catalogue::FolderFactsOfThisProcess(commandLine.dir));
  if (folder.folder.empty()) {
    cli::PrintNamedLine(stderr, name, folder.error);
    return 1;
  }
  if (const std::string dangling = catalogue::DanglingCatalogueLink(folder.folder);
      !dangling.empty()) {
    cli::PrintNamedLine(stderr, name, dangling);
    return 1;
  }
  if (commandLine.mode != setup::SetupMode::kInteractive) {
    platform::headless::InstallHeadlessBackend(platform::host::Host());
    return setup::batch::RunBatchMode(commandLine, folder.folder, name);
  }
  if (!platform::terminal::OpenTerminal(&error)) {
    cli::PrintNamedLine(stderr, name, error);
    return 1;
  }
  platform::terminal::InstallTerminalBackend(platform::host::Host());
  platform::ExitProgram(setup::screens::RunSetupProgram(commandLine.displayArgs, folder.folder));
}
