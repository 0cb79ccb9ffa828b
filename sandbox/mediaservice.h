#pragma once

class SandboxServer;
class SandboxMediaRelay;

// The key and signature services of the media routes: a channel key for way A
// ("/v2.4/getDynamicKey") and a user signature for way B
// ("/v2.4/lesson/getQQSign"), both signed requests of a signed-in student.
// The relay checks what they issue.
class MediaService
{
public:
    explicit MediaService(SandboxServer &server);

private:
    void registerRoutes();
    SandboxServer &m_server;
};
