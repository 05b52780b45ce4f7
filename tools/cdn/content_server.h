#pragma once
// A static content server for one directory over HTTP: GET and HEAD of files, byte ranges
// (206, and 416 for an unsatisfiable range). Requests whose resolved path leaves the directory
// (through "..", or through a symbolic link pointing outside) get 404. start() binds and serves
// on a thread of its own; stop() may be called from any thread and returns once serving ended.
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace vel::cdn {

class ContentServer {
  public:
    ContentServer();
    ~ContentServer();  // stops serving
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Serves dir on host:port (port 0 = any free port). Returns the bound port, or 0 when
    // the directory does not exist or the address cannot be bound.
    int start(const std::string& dir, const std::string& host = "127.0.0.1", int port = 0);
    void stop();

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::string root_;
};

}  // namespace vel::cdn
