#include "morvane/network/network.h"

#include <algorithm>

#include "morvane/network/null_network.h"

namespace {

uint32_t peerCounter = 1;

}  // namespace

Network::Peer::Peer(const char* kindTag) : tag(kindTag), id(peerCounter++) {
    // Ids never repeat: 0 is skipped should the counter ever wrap, since game
    // data reads a zero key as "no peer".
    if (peerCounter == 0) peerCounter = 1;
}

Network::Session* Network::Session::clone() const { return new Session(*this); }

bool Network::Session::equals(const Session& other) const { return tag == other.tag && name == other.name; }

Network::Network(const char* kindTag) : tag_(kindTag) {}

// ---------------------------------------------------------------- client

NetworkClient::~NetworkClient() {
    connected_ = 0;
    if (network_) network_->leave();
}

void NetworkClient::attach(Network* network, const String& address) {
    if (!network) throw XNetwork("gen_Cparams");
    // Held first: detaching may drop the last other reference to the very
    // network being attached again.
    RefPtr<Network> keep = RefPtr<Network>::share(network);
    detach();
    if (!network->opened) network->open(address);
    network_ = std::move(keep);
}

void NetworkClient::openLocal() {
    // Attaching adds its own reference; ours goes whatever happens.
    RefPtr<Network> local(NullNetwork::create());
    attach(local.get(), String());
}

void NetworkClient::detach() {
    connected_ = 0;
    RefPtr<Network> old;
    old.swap(network_);
    if (!old) return;
    old->leave();
    old->close();
}

void NetworkClient::getSessions(std::vector<Network::Session*>& list) {
    if (!network_) throw XNetwork("net_CnoNetwork");
    network_->getSessions(list);
}

bool NetworkClient::join(const String& password, const Network::Session* session) {
    if (!network_) throw XNetwork("net_CnoNetwork");
    const bool joined = network_->join(password, session, this);
    connected_ = 1;
    return joined;
}

void NetworkClient::leave() {
    connected_ = 0;
    if (network_) network_->leave();
}

bool NetworkClient::send(const void* data, uint32_t size, bool guaranteed) {
    if (!network_) return false;
    return network_->send(data, size, nullptr, guaranteed);
}

void NetworkClient::pump() {
    // A handler may leave or detach while it runs: the network is kept alive
    // for the loop, and the loop ends once the connection has.
    RefPtr<Network> network = network_;
    while (connected_ && network && network.get() == network_.get() && network->receive()) {
    }
}

// ---------------------------------------------------------------- server

NetworkServer::~NetworkServer() {
    stop();
    removeAll();
}

void NetworkServer::addNetwork(Network* network) {
    if (!network) throw XNetwork("gen_Cparams");
    if (!network->opened) network->open(String());
    if (hosting_) {
        network->host(sessionName_, sessionPassword_, this);
        publishWords(network);
    }
    network->addRef();
    networks_.push_back(network);
}

void NetworkServer::openLocal() {
    RefPtr<Network> local(NullNetwork::create());
    addNetwork(local.get());
}

void NetworkServer::host(const String& name, const String& password) {
    stop();
    sessionName_ = name;
    sessionPassword_ = password;
    hosting_ = 1;
    // A copy: hosting calls no handler, but the list must not move under
    // the loop whatever a network does.
    const std::vector<Network*> list = networks_;
    for (Network* network : list) {
        network->host(name, password, this);
        publishWords(network);
    }
}

void NetworkServer::stop() {
    const std::vector<Network*> list = networks_;
    for (Network* network : list) network->leave();
    hosting_ = 0;
}

void NetworkServer::setSessionInfo(const String& name, const String& password) {
    sessionName_ = name;
    sessionPassword_ = password;
    if (!hosting_) return;
    for (Network* network : networks_) network->setSessionInfo(name, password, nullptr);
}

void NetworkServer::setSessionWords(const uint32_t words[4]) {
    std::copy(words, words + 4, sessionWords_);
    hasSessionWords_ = 1;
    if (!hosting_) return;
    for (Network* network : networks_) publishWords(network);
}

void NetworkServer::publishWords(Network* network) const {
    if (hasSessionWords_ && network->inSession && network->isHost)
        network->setSessionInfo(sessionName_, sessionPassword_, sessionWords_);
}

void NetworkServer::removeNetwork(Network* network) {
    auto it = std::find(networks_.begin(), networks_.end(), network);
    if (it == networks_.end()) return;
    networks_.erase(it);
    network->close();
    network->release();
}

void NetworkServer::removeAll() {
    while (!networks_.empty()) removeNetwork(networks_.front());
}

void NetworkServer::kickPlayer(const Network::Peer* peer) {
    const std::vector<Network*> list = networks_;
    for (Network* network : list)
        if (!peer || network->ownsTag(peer)) network->kickPlayer(peer);
}

bool NetworkServer::sendToAll(const void* data, uint32_t size, bool guaranteed) {
    bool all = true;
    for (Network* network : networks_) all = network->send(data, size, nullptr, guaranteed) && all;
    return all;
}

bool NetworkServer::sendTo(const void* data, uint32_t size, const Network::Peer* peer, bool guaranteed) {
    if (!peer) return sendToAll(data, size, guaranteed);
    bool tried = false;
    bool all = true;
    for (Network* network : networks_) {
        if (!network->ownsTag(peer)) continue;
        tried = true;
        all = network->send(data, size, peer, guaranteed) && all;
    }
    return tried && all;
}

void NetworkServer::pump() {
    // Handlers may add or remove networks while they run: each round walks a
    // copy of the list that holds its own references.
    for (;;) {
        std::vector<RefPtr<Network>> round;
        round.reserve(networks_.size());
        for (Network* network : networks_) round.push_back(RefPtr<Network>::share(network));
        bool any = false;
        for (const RefPtr<Network>& network : round) {
            if (std::find(networks_.begin(), networks_.end(), network.get()) == networks_.end()) continue;
            any = network->receive() || any;
        }
        if (!any) break;
    }
}
