// Renders many files through VelmarAPO.dll in one process, as velmar-run.exe renders one:
//
//   render_jobs JOBS
//
// Every line of JOBS is IN OUT ENDPOINT CHANNELS [NAME=VALUE[,VALUE]...]..., where ENDPOINT is speakers or
// headphones and CHANNELS the endpoint's. A setting of one value is an integer, of more a record.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "standin/program/job.h"
#include "standin/services.h"
#include "tests/support/exclusive_sharing.h"

namespace {

standin::Assignment ParseSetting(const std::string& text) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) throw std::runtime_error("\"" + text + "\" is not NAME=VALUE");
  standin::Assignment assignment{text.substr(0, equals), {}};
  std::istringstream values(text.substr(equals + 1));
  for (std::string value; std::getline(values, value, ',');) assignment.words.push_back(std::stoi(value));
  return assignment;
}

standin::Job ParseJob(const std::string& line) {
  std::istringstream fields(line);
  std::string input, output, endpoint;
  standin::Job job;
  if (!(fields >> input >> output >> endpoint >> job.outputChannels))
    throw std::runtime_error("a line is not IN OUT ENDPOINT CHANNELS ...");
  if (endpoint != "speakers" && endpoint != "headphones") throw std::runtime_error("no endpoint " + endpoint);
  job.input = input;
  job.output = output;
  job.headphones = endpoint == "headphones";
  for (std::string setting; fields >> setting;) job.assignments.push_back(ParseSetting(setting));
  return job;
}

// The host tests that share audio run beside the renderings, in the same Wine.
bool SharesAudio(const standin::Job& job) {
  return std::any_of(job.assignments.begin(), job.assignments.end(), [](const standin::Assignment& setting) {
    return setting.name == "audio-sharing-enable" && setting.words != std::vector<int32_t>{0};
  });
}

// A job that fails leaves its output missing, and the others go on.
int Run(const char* jobs) {
  std::ifstream file(jobs);
  if (!file) {
    std::fprintf(stderr, "render_jobs: %s cannot be read\n", jobs);
    return EXIT_FAILURE;
  }
  int status = EXIT_SUCCESS;
  // Held from the first job that shares to the last, so that the renderings wait for the host tests once and
  // not at every job.
  std::optional<test::ExclusiveSharing> sharing;
  for (std::string line; std::getline(file, line);) {
    if (line.empty()) continue;
    try {
      const standin::Job job = ParseJob(line);
      if (!sharing && SharesAudio(job)) sharing.emplace();
      std::printf("%s: %s\n", line.c_str(), standin::Render(job).c_str());
    } catch (const std::exception& error) {
      std::printf("%s: error: %s\n", line.c_str(), error.what());
      status = EXIT_FAILURE;
    }
  }
  return status;
}

}  // namespace

int main(int count, char** arguments) {
  if (count != 2) {
    std::fputs("usage: render_jobs JOBS\n", stderr);
    return EXIT_FAILURE;
  }
  const int status = Run(arguments[1]);
  std::fflush(stdout);
  standin::EndProcess(status);
}
