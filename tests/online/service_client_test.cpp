// The program's HTTPS client and online texts against the real ambiora-service: the catalogue it
// writes parses, a package whose name needs encoding in the address comes back whole, and a run
// report is counted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "online/catalogue.h"
#include "online/service_address.h"
#include "platform/files.h"
#include "platform/http/curl_http.h"
#include "service_process.h"

namespace ambiora {
namespace {

namespace fs = std::filesystem;

TEST(ServiceClient, CatalogueDownloadAndRunReport) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array, and the path
  // is taken from it only afterwards.
  char root[] = "/tmp/ambiora-client-XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  const fs::path folder = root;
  std::optional<testing::TestCa> ca = testing::TestCa::make(folder / "ca");
  ASSERT_TRUE(ca) << "make_test_ca.sh failed";
  fs::create_directories(folder / "packages");
  const std::string castle(3000, 'c');
  std::string world(70'000, '\0');
  // The step 31 is odd, so each run of 256 bytes holds every byte value once: 5, 36, 67 and on,
  // with index 9 wrapping from 284 to 28. Zeros and line ends are among them, so a transfer that
  // treats the package as text shows up.
  for (size_t i = 0; i < world.size(); ++i) world[i] = char(i * 31 + 5);
  std::ofstream(folder / "packages" / "castle.env", std::ios::binary) << castle;
  // Left unencoded, the # would start the address's fragment and cut the name short there.
  std::ofstream(folder / "packages" / "my world #2.env", std::ios::binary) << world;

  std::string error;
  auto service = testing::ServiceProcess::start_in(folder, &*ca, error);
  ASSERT_TRUE(service) << error;
  const std::string host = "127.0.0.1:" + std::to_string(service->port());

  CurlHttp http;
  HttpOptions options;
  options.ca_bundle = ca->ca_pem().string();
  http.set_options(options);

  Catalogue catalogue = parse_catalogue(http.post(service_url(host, "/envslist.php"), "").body);
  ASSERT_TRUE(catalogue.usable);
  // Ends the test here on a wrong count, before entries 0 and 1 are read.
  ASSERT_EQ(catalogue.size(), 2u);
  EXPECT_EQ(catalogue.entry(0).name, "castle");
  EXPECT_EQ(catalogue.entry(0).size, 3000);
  EXPECT_EQ(catalogue.entry(1).name, "my world #2");
  EXPECT_EQ(catalogue.entry(1).size, 70'000);

  // got keeps the descriptor and lends its number to the download; declared first, it is closed
  // after the download object is gone.
  UniqueFd got(::open((folder / "got.part").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  auto download = http.start_download(package_url(host, "my world #2"), got.get());
  DownloadProgress p = download->progress();
  // At most 3000 waits of 10 ms, about 30 seconds; a download still running then fails the check
  // below.
  for (int i = 0; i < 3000 && p.state == DownloadState::Running; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    p = download->progress();
  }
  ASSERT_EQ(p.state, DownloadState::Finished) << p.failure;
  std::ifstream in(folder / "got.part", std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == world);

  // The same report goes out twice, so the answers must count up from 1 in this fresh folder.
  const std::string report = "gamename=" + std::string(36, 'A');
  EXPECT_EQ(http.post(service_url(host, "/game_center.php"), report, 2000).body, "1");
  EXPECT_EQ(http.post(service_url(host, "/game_center.php"), report, 2000).body, "2");

  service.reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace ambiora
