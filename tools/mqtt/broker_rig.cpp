/*
 * Runs a real mosquitto broker, the bridge program and an MQTT client for tests, all on the
 * loopback interface. ChildProcess is the base: Broker, BridgeProcess and the one-shot helper
 * tools start, await and stop their programs through it, with output sent to files in a TempFolder
 * that error messages and Output read back. TestClient records messages on the mosquitto library's
 * network thread, and the test thread reads them under a shared lock, polling with WaitFor.
 * Deadlines and receive times use the one clock behind NowMs.
 */
#include "broker_rig.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim_log_format.h"

extern char** environ;

namespace mxt::mqtt::rig {
namespace {

void Nap(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A port nobody listens on now (the kernel's choice for an ephemeral bind).
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    // The port stays 0 here, which asks the kernel to pick one; getsockname then tells which it
    // was. The socket is closed before returning so that the broker can bind the port itself.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
        port = ntohs(addr.sin_port);
    }
    ::close(fd);
    return port;
}

// A completed connect is the proof that a listener is up; the connection is closed at once without
// any MQTT traffic.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A nonempty environment variable wins and is not checked. Otherwise the first executable
// candidate is taken, and if there is none, the first candidate is returned anyway, so that the
// failed start can name a path. The list must not be empty.
std::string FindProgram(const char* variable, const std::vector<std::string>& candidates) {
    if (const char* path = std::getenv(variable); path != nullptr && *path != '\0') {
        return path;
    }
    for (const std::string& c : candidates) {
        if (::access(c.c_str(), X_OK) == 0) {
            return c;
        }
    }
    return candidates.front();
}

// A file that cannot be opened reads as empty text, so error messages can append the result
// without a check.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The static local makes the library start up once per process, however many clients are created
// and from whichever thread.
void InitLibrary() {
    static const int done = mosquitto_lib_init();
    (void)done;
}

}  // namespace

double NowMs() {
    return sim::MonotonicMs();
}

std::string BridgeBinary() {
    return FindProgram("MXT52_MQTT", {MXT52_MQTT_PATH});
}

std::string BrokerBinary() {
    return FindProgram("MOSQUITTO", {"/usr/sbin/mosquitto", "/usr/bin/mosquitto"});
}

// ---- TempFolder

TempFolder::TempFolder() {
    // mkdtemp replaces the X characters in place, so this must be a writable array. If it fails,
    // m_path stays empty, which Broker::Start checks for.
    char path[] = "/tmp/mxt52-mqtt-XXXXXX";
    if (::mkdtemp(path) != nullptr) {
        m_path = path;
        // The broker may run as its own user: it reads its files here.
        ::chmod(m_path.c_str(), 0755);
    }
}

TempFolder::~TempFolder() {
    if (m_path.empty()) {
        return;
    }
    // Deletes plain files only. rmdir needs an empty folder, so a subfolder made in here would
    // keep the whole folder on disk.
    if (DIR* dir = ::opendir(m_path.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                ::unlink((m_path + "/" + name).c_str());
            }
        }
        ::closedir(dir);
    }
    ::rmdir(m_path.c_str());
}

// ---- ChildProcess

ChildProcess::~ChildProcess() {
    Stop(2000);
}

// Starts argv[0] as a path, without a search in PATH, so argv must not be empty. Output is
// appended to outputFile, so several runs into the same file follow one another. A child already
// held by this object is stopped first.
bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& outputFile,
                         const std::vector<std::string>& extraEnvironment) {
    Stop();
    // posix_spawn wants arrays of mutable char pointers ending in a null pointer. The pointers
    // lead into these string copies, which must not change or go away before the spawn.
    std::vector<std::string> args = argv;
    std::vector<char*> cargv;
    for (std::string& a : args) {
        cargv.push_back(a.data());
    }
    cargv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.emplace_back(*e);
    }
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> cenv;
    for (std::string& e : env) {
        cenv.push_back(e.data());
    }
    cenv.push_back(nullptr);

    // The order counts: stdout is opened first and then duplicated onto stderr, so both end in the
    // same file. Swapped, stderr would go to the parent's stdout.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                       O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The child starts with no signal blocked, whatever the test thread had.
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, cargv[0], &actions, &attr, cargv.data(), cenv.data());
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself. On failure m_pid is left alone, so the object
    // still counts as not running.
    if (rc != 0) {
        return false;
    }
    m_pid = pid;
    m_status = 0;
    return true;
}

// Also collects the exit status: waitpid succeeds only once for a child, so the status is stored
// here and m_pid cleared. Status is therefore meaningful only after Running or Wait has seen the
// end, and Signal can no longer hit a process that reuses the number.
bool ChildProcess::Running() {
    if (m_pid <= 0) {
        return false;
    }
    int status = 0;
    const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
    if (got == m_pid) {
        m_status = status;
        m_pid = -1;
        return false;
    }
    return true;
}

void ChildProcess::Signal(int signal) {
    if (m_pid > 0) {
        ::kill(m_pid, signal);
    }
}

// True means the child has ended and its status is stored; false means the time ran out and it is
// still running, as nothing is killed here.
bool ChildProcess::Wait(int timeoutMs) {
    const double deadline = NowMs() + timeoutMs;
    while (Running()) {
        if (NowMs() > deadline) {
            return false;
        }
        Nap(2);
    }
    return true;
}

// Asks with SIGTERM, and after graceMs forces the end with SIGKILL, which a process cannot catch.
// The second wait collects the killed child so that no zombie is left. Does nothing when the child
// has already ended.
void ChildProcess::Stop(int graceMs) {
    if (!Running()) {
        return;
    }
    Signal(SIGTERM);
    if (!Wait(graceMs)) {
        Signal(SIGKILL);
        Wait(10000);
    }
}

// ---- Broker

bool Broker::Start(const Options& options) {
    Stop();
    m_error.clear();
    if (m_folder.Path().empty()) {
        m_error = "no temporary folder";
        return false;
    }
    if (m_port == 0) {
        m_port = FreeLoopbackPort();
    }
    std::ofstream conf(m_folder.File("mosquitto.conf"));
    // A test client subscribed to a whole strip's topics also receives the
    // commands it publishes: in a burst of a thousand, more QoS 1 messages
    // wait for it than the broker's default queue (1000 per client) holds,
    // and on a loaded machine the broker then drops the newest, the state
    // topics the test waits for among them. The test's broker drops nothing.
    conf << "listener " << m_port << " 127.0.0.1\n"
         << "persistence false\n"
         << "max_queued_messages 1000000\n"
         << "log_dest stdout\n";
    if (const passwd* me = ::getpwuid(::geteuid()); me != nullptr) {
        conf << "user " << me->pw_name << "\n";  // as root it would become "mosquitto"
    }
    if (!options.user.empty()) {
        const std::string passwords = m_folder.File("passwords");
        ChildProcess tool;
        // The chain must keep its order: Status holds the tool's result only after Wait has
        // returned true.
        if (!tool.Start({"/usr/bin/mosquitto_passwd", "-b", "-c", passwords, options.user,
                         options.password},
                        m_folder.File("passwd.out")) ||
            !tool.Wait(10000) || !WIFEXITED(tool.Status()) || WEXITSTATUS(tool.Status()) != 0) {
            m_error = "mosquitto_passwd failed: " + ReadFile(m_folder.File("passwd.out"));
            return false;
        }
        ::chmod(passwords.c_str(), 0644);
        conf << "allow_anonymous false\npassword_file " << passwords << "\n";
    } else {
        conf << "allow_anonymous true\n";
    }
    if (options.tls) {
        if (m_tlsPort == 0) {
            m_tlsPort = FreeLoopbackPort();
        }
        // New certificates are made at every start with TLS, so a client must load the CA file
        // after that start.
        if (!MakeCertificates()) {
            return false;
        }
        conf << "listener " << m_tlsPort << " 127.0.0.1\n"
             << "cafile " << CaFile() << "\n"
             << "certfile " << m_folder.File("server.crt") << "\n"
             << "keyfile " << m_folder.File("server.key") << "\n";
    }
    // Flushes the text to disk; the broker reads the file as soon as it starts.
    conf.close();
    const std::string log = m_folder.File("mosquitto.log");
    if (!m_process.Start({BrokerBinary(), "-c", m_folder.File("mosquitto.conf")}, log)) {
        m_error = "cannot start " + BrokerBinary();
        return false;
    }
    // A started process does not yet listen, so the port is tried every 10 ms for up to 10
    // seconds. The Running check reports a broker that quits early, for example over a bad
    // setting, at once with its log. Only the plain listener is tried, not the TLS one.
    const double deadline = NowMs() + 10000;
    while (!Accepts(m_port)) {
        if (!m_process.Running() || NowMs() > deadline) {
            m_error = "mosquitto did not come up on port " + std::to_string(m_port) + ": " +
                      ReadFile(log);
            m_process.Stop();
            return false;
        }
        Nap(10);
    }
    return true;
}

bool Broker::Start() {
    return Start(Options{});
}

// Makes two self-signed CAs and one server certificate, signed by the first. A client that checks
// against OtherCaFile must refuse this server, which gives tests a failing case. The && chain
// stops at the first openssl error, and the order is needed because signing uses the CA's key and
// the server's request.
bool Broker::MakeCertificates() {
    const std::string out = m_folder.File("openssl.out");
    const auto run = [&](std::vector<std::string> args) {
        ChildProcess tool;
        args.insert(args.begin(), "/usr/bin/openssl");
        return tool.Start(args, out) && tool.Wait(30000) && WIFEXITED(tool.Status()) &&
               WEXITSTATUS(tool.Status()) == 0;
    };
    // Adds a fresh P-256 key to a request. -nodes leaves the key file unencrypted, because the
    // broker has nobody to type a passphrase.
    const auto newKey = [&](std::vector<std::string> args) {
        for (const char* a :
             {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"}) {
            args.emplace_back(a);
        }
        return args;
    };
    // Clients connect by IP address, so the certificate needs that address as a subject
    // alternative name. It is passed as an extension file at the signing step.
    std::ofstream(m_folder.File("san.cnf")) << "subjectAltName=IP:127.0.0.1\n";
    const bool ok =
        run(newKey({"req", "-x509", "-days", "2", "-subj", "/CN=mxt52 test CA", "-keyout",
                    m_folder.File("ca.key"), "-out", CaFile()})) &&
        run(newKey({"req", "-x509", "-days", "2", "-subj", "/CN=another CA", "-keyout",
                    m_folder.File("other-ca.key"), "-out", OtherCaFile()})) &&
        run(newKey({"req", "-subj", "/CN=127.0.0.1", "-keyout", m_folder.File("server.key"), "-out",
                    m_folder.File("server.csr")})) &&
        run({"x509", "-req", "-days", "2", "-in", m_folder.File("server.csr"), "-CA", CaFile(),
             "-CAkey", m_folder.File("ca.key"), "-CAcreateserial", "-extfile",
             m_folder.File("san.cnf"), "-out", m_folder.File("server.crt")});
    if (!ok) {
        m_error = "openssl failed: " + ReadFile(out);
        return false;
    }
    for (const char* name : {"ca.crt", "other-ca.crt", "server.crt", "server.key"}) {
        ::chmod(m_folder.File(name).c_str(), 0644);  // the broker may run as its own user
    }
    return true;
}

void Broker::Stop() {
    m_process.Stop();
}

// ---- TestClient

TestClient::TestClient() {
    InitLibrary();
    // The null id lets the library generate one, and true asks for a clean session. The callbacks
    // get this pointer back as self, so the object must stay at the same place in memory while the
    // client exists.
    m_client = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(m_client, &TestClient::OnConnect);
    mosquitto_message_callback_set(m_client, &TestClient::OnMessage);
    mosquitto_int_option(m_client, MOSQ_OPT_TCP_NODELAY, 1);
    // Every message of a burst is taken in, none dropped for want of room.
    mosquitto_max_inflight_messages_set(m_client, 0);
    // A lost connection is retried after one second each time, without a growing delay, to keep
    // tests short.
    mosquitto_reconnect_delay_set(m_client, 1, 1, false);
}

TestClient::~TestClient() {
    Disconnect();
    mosquitto_destroy(m_client);
}

bool TestClient::Connect(int port, const std::vector<std::string>& filters, const std::string& user,
                         const std::string& password) {
    // Must be set before the network thread starts, because OnConnect reads the list there without
    // the lock.
    m_filters = filters;
    if (!user.empty()) {
        mosquitto_username_pw_set(m_client, user.c_str(), password.c_str());
    }
    if (mosquitto_connect(m_client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) {
        m_error = "cannot connect to 127.0.0.1:" + std::to_string(port);
        return false;
    }
    mosquitto_loop_start(m_client);
    m_looping = true;
    // mosquitto_connect returns before the broker has accepted the client, so this waits for
    // OnConnect to count a success. By then the subscriptions have been requested, though the
    // broker's answers to them are not awaited.
    const bool connected = WaitFor(
        [this] {
            std::lock_guard<std::mutex> hold(m_lock);
            return m_connects > 0;
        },
        5000);
    if (!connected) {
        m_error = "no CONNACK";
    }
    return connected;
}

void TestClient::Disconnect() {
    if (m_looping) {
        // The disconnect must come first: loop_stop without force waits for the network thread,
        // which ends only after a disconnect.
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        m_looping = false;
    }
}

// True means that the library took the message, not that the broker has it. The length is passed
// along, so a payload may hold zero bytes.
bool TestClient::Publish(const std::string& topic, const std::string& payload, int qos,
                         bool retain) {
    return mosquitto_publish(m_client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                             payload.data(), qos, retain) == MOSQ_ERR_SUCCESS;
}

// Runs on the network thread at every connection, including reconnections. A clean session forgets
// its subscriptions, so they are requested again each time. A refusal is not counted, and Connect
// then fails after its 5 seconds.
void TestClient::OnConnect(mosquitto* client, void* self, int rc) {
    auto* me = static_cast<TestClient*>(self);
    if (rc != 0) {
        return;
    }
    for (const std::string& f : me->m_filters) {
        mosquitto_subscribe(client, nullptr, f.c_str(), 1);
    }
    std::lock_guard<std::mutex> hold(me->m_lock);
    ++me->m_connects;
}

// Runs on the network thread. The library frees the message after the callback, so topic and
// payload are copied, and this is done before taking the lock to hold it briefly.
void TestClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* me = static_cast<TestClient*>(self);
    Received r{message->topic,
               std::string(static_cast<const char*>(message->payload),
                           static_cast<size_t>(std::max(message->payloadlen, 0))),
               message->retain, NowMs()};
    std::lock_guard<std::mutex> hold(me->m_lock);
    // Must come before the push_back, which moves r and leaves its strings unspecified.
    me->m_last[r.topic] = r.payload;
    me->m_messages.push_back(std::move(r));
}

std::vector<Received> TestClient::Messages() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_messages;
}

// Messages takes the lock and returns a copy, so the search runs without holding it. The mutex
// must not be held by the caller, as it cannot be locked twice by one thread.
std::vector<Received> TestClient::MessagesOn(const std::string& topic) const {
    std::vector<Received> out;
    for (const Received& r : Messages()) {
        if (r.topic == topic) {
            out.push_back(r);
        }
    }
    return out;
}

std::string TestClient::Last(const std::string& topic) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const auto it = m_last.find(topic);
    return it == m_last.end() ? "" : it->second;
}

// Also true when the last payload on the topic was empty, which Last alone cannot show.
bool TestClient::Has(const std::string& topic) const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_last.count(topic) != 0;
}

// Clears both records under one lock, so no reader sees one without the other. The connection
// count stays.
void TestClient::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_messages.clear();
    m_last.clear();
}

// Calls done on the test's thread without holding m_lock, so the condition may use Last, Has or
// Messages. It is checked before the deadline, so even a timeout of 0 tests it once.
bool TestClient::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const double deadline = NowMs() + timeoutMs;
    while (!done()) {
        if (NowMs() > deadline) {
            return false;
        }
        Nap(5);
    }
    return true;
}

// ---- BridgeProcess

bool BridgeProcess::Start(const std::vector<std::string>& args,
                          const std::vector<std::string>& env) {
    std::vector<std::string> argv = {BridgeBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return m_process.Start(argv, m_folder.File("output.log"), env);
}

// Returns how many milliseconds the bridge took to end after the signal, or -1 if it did not end
// in time. In that case Stop(0) sends SIGTERM and, almost at once, SIGKILL.
double BridgeProcess::Terminate(int timeoutMs, int signal) {
    const double start = NowMs();
    m_process.Signal(signal);
    if (!m_process.Wait(timeoutMs)) {
        m_process.Stop(0);
        return -1;
    }
    return NowMs() - start;
}

// Ends the bridge as a crash would: SIGKILL gives it no chance to save its state or disconnect
// from the broker.
void BridgeProcess::Kill() {
    m_process.Signal(SIGKILL);
    m_process.Wait(10000);
}

// Ask only after Terminate or Kill has seen the end, since Start sets the status to 0. An exit
// with code 2 gives 2; death by a signal gives -1.
int BridgeProcess::ExitCode() const {
    const int status = m_process.Status();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Holds the stdout and stderr of every run started through this object, since the file is appended
// to.
std::string BridgeProcess::Output() const {
    return ReadFile(m_folder.File("output.log"));
}

}  // namespace mxt::mqtt::rig
