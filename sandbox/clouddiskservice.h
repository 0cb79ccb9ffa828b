#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class SandboxServer;

// The live-room service's cloud disk: the encrypted file-list request of the
// courseware preview, and the files behind the list (document and H5 pages
// that talk to the preview through its web channel, a picture, audio and
// video made on the spot).
class CloudDiskService
{
public:
    // What the list request answers: the demo files, an empty list, an
    // answer without "data", a server error, or nothing for a long while.
    enum class ListMode { Files, Empty, NoData, ServerError, Stall };

    // One list request as it arrived.
    struct ListRequest
    {
        std::string token; // the "TOKEN" header
        std::string contentType;
        std::string body; // as sent
        std::string appId;
        std::string plain; // the decrypted data; empty when it did not decrypt
        std::string roomId;
        long long ts = 0;
        bool accepted = false;
    };

    explicit CloudDiskService(SandboxServer &server);
    ~CloudDiskService();

    void setListMode(ListMode mode);
    static bool parseListMode(const std::string &text, ListMode *mode);
    // Media downloads wait this long before answering (0: at once).
    void setMediaDelayMs(int ms);

    std::vector<ListRequest> listRequests() const;
    void clear();

    // The key of a live-room application id; empty when the id is unknown.
    static std::string appKeyOf(const std::string &appId);

private:
    void registerRoutes();
    std::string demoList(const std::string &roomId) const;

    SandboxServer &m_server;
    mutable std::mutex m_mutex;
    std::vector<ListRequest> m_requests;
    std::atomic<ListMode> m_listMode { ListMode::Files };
    std::atomic<int> m_mediaDelayMs { 0 };
    std::atomic<bool> m_stopping { false };
};
