#pragma once
// The multiplayer screens' kit: the menus' kit on an 800 by 600 screen, a
// user folder of the test's own, and a scripted TCP/IP network that the
// Client and the host dialog get in place of the real transport. The
// script (shared by every network made while a test runs) lists sessions,
// fails enumerations, refuses addresses, checks join passwords and records
// what was joined, hosted and sent.
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tests/front/menu_kit.h"
#include "model/options/options.h"
#include "model/net/client.h"
#include "front/wmulti_setup.h"
#include "morvane/core/exception.h"
#include "morvane/gui/text_format.h"
#include "morvane/network/network.h"
#include "support/temp_folder.h"

namespace multi_test {

using namespace menu_test;

struct ListedSession : Network::Session {
    ListedSession(const char* kind, const char* sessionName, bool password) : Network::Session(kind) {
        name = String(sessionName);
        passwordRequired = password ? 1 : 0;
    }
};

struct NetScript {
    std::vector<std::unique_ptr<ListedSession>> sessions;
    int32_t enumFailures = 0;            // the next n enumerations throw
    std::vector<std::string> refused;    // addresses open refuses
    std::string password;                // what a join must give
    std::string joinFailure;             // a join throws this key when set
    std::string hostFailure;             // a host throws this key when set
    std::vector<std::string> opened;     // every address opened
    std::vector<std::string> joinedWith; // passwords of successful joins
    std::vector<std::string> hosted;     // name of each host
    std::vector<std::string> hostPasswords;
    std::vector<std::string> sent;       // every message sent
    int32_t made = 0;
};

inline NetScript& script() {
    static NetScript s;
    return s;
}

class ScriptTcp : public Network {
public:
    static constexpr char kind[] = "ScriptTcp";
    ScriptTcp() : Network(kind) { ++script().made; }
    void open(const String& to) override {
        const std::string a(to.c_str());
        script().opened.push_back(a);
        for (const std::string& r : script().refused)
            if (r == a) throw XNetwork("net_createAddress");
        address = to;
        opened = 1;
    }
    void close() override { opened = 0; }
    bool host(const String& n, const String& p, Handler*) override {
        if (!script().hostFailure.empty()) throw XNetwork(script().hostFailure.c_str());
        script().hosted.push_back(n.c_str());
        script().hostPasswords.push_back(p.c_str());
        return true;
    }
    bool join(const String& p, const Session*, Handler*) override {
        if (!script().joinFailure.empty()) throw XNetwork(script().joinFailure.c_str());
        if (std::string(p.c_str(), p.length()) != script().password) throw XNetwork("net_incorrectPassword");
        script().joinedWith.push_back(p.c_str());
        inSession = 1;
        return true;
    }
    void leave() override { inSession = 0; }
    void getSessions(std::vector<Session*>& list) override {
        list.clear();
        if (script().enumFailures > 0) {
            --script().enumFailures;
            throw XNetwork("net_getSessions");
        }
        for (const auto& s : script().sessions) list.push_back(s.get());
    }
    void setSessionInfo(const String&, const String&, const uint32_t*) override {}
    bool send(const void* data, uint32_t size, const Peer*, bool) override {
        script().sent.push_back(std::string(static_cast<const char*>(data), size));
        return true;
    }
    bool receive() override { return false; }
    void kickPlayer(const Peer*) override {}
};

// The text of the error box running modally, without spaces.
inline std::string modalBoxText(WWindowManager* manager) {
    auto* box = dynamic_cast<WZEMMessageBox*>(manager->currentModal());
    if (!box) return "<no error box>";
    std::string out;
    for (const TextLine& line : box->textList()->format()->lines)
        for (char c : stdString(line.text))
            if (c != ' ') out += c;
    return out.rfind("<Jc>", 0) == 0 ? out.substr(4) : out;
}

inline std::string squeezed(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

inline std::string errorText(const char* key) { return squeezed(stdString(language.getErrorText(String(key)))); }

inline void listSession(const char* name, bool password = false) {
    script().sessions.push_back(std::make_unique<ListedSession>(ScriptTcp::kind, name, password));
}

class MultiSetupTest : public MenuKitTest {
protected:
    void SetUp() override {
        const char* old = std::getenv("ZEM_USER_DIR");
        hadUser_ = old != nullptr;
        if (old) oldUser_ = old;
        setenv("ZEM_USER_DIR", user.path().c_str(), 1);
        MenuKitTest::SetUp();
        script() = NetScript();
        Client::tcpNetworkMaker() = [] { return static_cast<Network*>(new ScriptTcp()); };
        savedName_ = options.name;
        // Tests of the name's question ask for it.
        WMultiSetup::nameAsked() = true;
    }
    void TearDown() override {
        options.name = savedName_;
        MenuKitTest::TearDown();
        Client::tcpNetworkMaker() = nullptr;
        script() = NetScript();
        if (hadUser_)
            setenv("ZEM_USER_DIR", oldUser_.c_str(), 1);
        else
            unsetenv("ZEM_USER_DIR");
    }

    // A Client under the root with a TCP/IP network without address, as
    // the multiplayer start leaves it.
    Client* makeClient() {
        auto* client = new Client(manager);
        client->connectTcp(String());
        return client;
    }

    TempFolder user{"zem-multi-user"};

private:
    bool hadUser_ = false;
    std::string oldUser_;
    String savedName_;
};

}  // namespace multi_test
