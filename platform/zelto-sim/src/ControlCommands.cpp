// The JSON control commands (what `zelto-sim ctl` sends; docs/zelto-sim-protocol.md):
// {"command": name, ...arguments} answered by {"ok": true, ...} or
// {"ok": false, "error": text}.
#include "ZeltoSim.h"

#include "Config.h"

#include <functional>
#include <map>
#include <stdexcept>

namespace zeltosim {

namespace {

// Argument and command errors thrown by the handlers; Control turns it, like any std::exception,
// into an error answer.
class BadCommand : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A missing argument takes fallback when one is given. It throws BadCommand naming the key when
// there is no fallback, or when the value is present but not a string.
std::string TextArg(const Json::Value& c, const char* key, const char* fallback = nullptr) {
    const Json::Value& v = c[key];
    if (v.isNull() && fallback) return fallback;
    if (!v.isString()) throw BadCommand(std::string("\"") + key + "\" must be a text");
    return v.asString();
}

// Works as TextArg does, but for whole numbers; fallback is a pointer, so nullptr marks the
// argument required.
int64_t NumberArg(const Json::Value& c, const char* key, const int64_t* fallback = nullptr) {
    const Json::Value& v = c[key];
    if (v.isNull() && fallback) return *fallback;
    if (!v.isIntegral()) throw BadCommand(std::string("\"") + key + "\" must be a whole number");
    return v.asInt64();
}

int IntArg(const Json::Value& c, const char* key) { return static_cast<int>(NumberArg(c, key)); }

// The fallback is copied into a parameter so that its address lives through the NumberArg call.
int IntArg(const Json::Value& c, const char* key, int64_t fallback) {
    return static_cast<int>(NumberArg(c, key, &fallback));
}

// The field names are the answer's own (width, height), not JobInfo's; size and finishTime go as
// 64-bit JSON integers, so values past 32 bits survive.
Json::Value JobJson(const JobInfo& job) {
    Json::Value j;
    j["id"] = job.id;
    j["mailbox"] = job.mailbox;
    j["name"] = job.name;
    j["pages"] = job.pages;
    j["formats"] = Json::Value(Json::arrayValue);
    for (const auto& f : job.formats) j["formats"].append(f);
    j["defaultFormat"] = job.defaultFormat;
    j["size"] = Json::UInt64(job.size);
    j["finishTime"] = Json::Int64(job.finishTime);
    j["width"] = job.widthPx;
    j["height"] = job.heightPx;
    j["dpi"] = job.dpi;
    return j;
}

Json::Value CallsJson(const std::vector<CallRecord>& calls) {
    Json::Value list(Json::arrayValue);
    for (const auto& call : calls) {
        Json::Value c;
        c["sequence"] = Json::UInt64(call.sequence);
        c["connection"] = Json::UInt64(call.connection);
        c["function"] = call.function;
        c["result"] = call.result;
        c["arguments"] = Json::Value(Json::arrayValue);
        // Each argument is a [name, value] array, which keeps call order and repeated names where
        // an object keyed by name would not.
        for (const auto& a : call.arguments) {
            Json::Value pair(Json::arrayValue);
            pair.append(a.first);
            pair.append(a.second);
            c["arguments"].append(pair);
        }
        list.append(c);
    }
    return list;
}

}  // namespace

Json::Value Simulator::Control(const Json::Value& command) {
    using Handler = std::function<void(const Json::Value&, Json::Value&)>;
    // The table is built on each call. Each handler reads its arguments from the command object
    // and adds its answer fields to out.
    const std::map<std::string, Handler> handlers = {
        {"status",
         [this](const Json::Value&, Json::Value& out) {
             out["name"] = ServerName();
             out["address"] = Address();
             out["port"] = Port();
             out["connections"] = ConnectionCount();
             out["hung"] = Hung();
             out["held"] = Json::Value(Json::arrayValue);
             for (const auto& function : CallsHeld()) out["held"].append(function);
         }},
        {"mailboxes",
         [this](const Json::Value&, Json::Value& out) {
             out["mailboxes"] = Json::Value(Json::arrayValue);
             for (const auto& m : Mailboxes()) {
                 Json::Value box;
                 box["name"] = m.name;
                 box["password"] = m.password;
                 box["engineUser"] = m.engineUser;
                 box["jobs"] = m.jobCount;
                 out["mailboxes"].append(box);
             }
         }},
        {"jobs",
         [this](const Json::Value& c, Json::Value& out) {
             // With a mailbox member only that mailbox is listed, else every job. The member must
             // be text, and "" is the default mailbox.
             auto jobs = c.isMember("mailbox") ? Jobs(TextArg(c, "mailbox")) : AllJobs();
             out["jobs"] = Json::Value(Json::arrayValue);
             for (const auto& j : jobs) out["jobs"].append(JobJson(j));
         }},
        {"add-job",
         [this](const Json::Value& c, Json::Value& out) {
             const Json::Value& job = c["job"];
             // An absent job is parsed as an empty object, and mailbox defaults to the default
             // mailbox. Errors thrown by ParseJob or AddJob end as an error answer.
             if (!job.isNull() && !job.isObject()) throw BadCommand("\"job\" must be an object");
             out["id"] = AddJob(ParseJob(job.isNull() ? Json::Value(Json::objectValue) : job,
                                         TextArg(c, "mailbox", "")));
         }},
        {"delete-job",
         [this](const Json::Value& c, Json::Value&) {
             // id is required; an unknown id is an error.
             if (!DeleteJob(IntArg(c, "id"))) throw BadCommand("no job " + std::to_string(IntArg(c, "id")));
         }},
        {"add-mailbox",
         [this](const Json::Value& c, Json::Value&) {
             std::string name = TextArg(c, "name");
             // password and engineUser default to empty; a taken name is an error.
             if (!AddMailbox(name, TextArg(c, "password", ""), TextArg(c, "engineUser", "")))
                 throw BadCommand("a mailbox \"" + name + "\" exists");
         }},
        {"delete-mailbox",
         [this](const Json::Value& c, Json::Value&) {
             std::string name = TextArg(c, "name");
             if (!DeleteMailbox(name)) throw BadCommand("no mailbox \"" + name + "\"");
         }},
        {"scan-event", [this](const Json::Value& c, Json::Value&) { RaiseScanEvent(IntArg(c, "type"), IntArg(c, "jobId", 0)); }},
        {"alert",
         [this](const Json::Value& c, Json::Value&) {
             // kind defaults to 1 and id to 0; text is required.
             RaiseAlert(IntArg(c, "kind", 1), TextArg(c, "text"), IntArg(c, "id", 0));
         }},
        {"server-event", [this](const Json::Value& c, Json::Value&) { RaiseServerEvent(IntArg(c, "type"), IntArg(c, "id", 0)); }},
        {"drop-connections", [this](const Json::Value&, Json::Value&) { DropConnections(); }},
        {"hang", [this](const Json::Value&, Json::Value&) { Hang(); }},
        {"resume", [this](const Json::Value&, Json::Value&) { Resume(); }},
        {"inject",
         [this](const Json::Value& c, Json::Value&) {
             // count defaults to 1.
             InjectResult(TextArg(c, "function"), IntArg(c, "result"), IntArg(c, "count", 1));
         }},
        {"fail-transfer",
         [this](const Json::Value& c, Json::Value&) {
             // The defaults match FailTransfer's own: any job, after 0 chunks, result -11, once.
             FailTransfer(IntArg(c, "jobId", 0), IntArg(c, "afterChunks", 0), IntArg(c, "result", -11),
                          IntArg(c, "times", 1));
         }},
        {"slow-transfer",
         [this](const Json::Value& c, Json::Value&) {
             int64_t rate = NumberArg(c, "bytesPerSecond");
             // Rejected before the conversion to unsigned, where a negative rate would turn into a
             // huge one.
             if (rate < 0) throw BadCommand("\"bytesPerSecond\" must not be negative");
             SlowTransfer(IntArg(c, "jobId", 0), static_cast<uint64_t>(rate));
         }},
        {"drop-transfer",
         [this](const Json::Value& c, Json::Value&) { DropDuringTransfer(IntArg(c, "jobId", 0), IntArg(c, "afterChunks", 0)); }},
        {"clear-faults", [this](const Json::Value&, Json::Value&) { ClearFaults(); }},
        {"calls",
         [this](const Json::Value& c, Json::Value& out) {
             // A function member, which must be text, limits the list to that SDK function.
             out["calls"] = CallsJson(c.isMember("function") ? Calls(TextArg(c, "function")) : Calls());
         }},
        {"clear-calls", [this](const Json::Value&, Json::Value&) { ClearCalls(); }},
    };

    Json::Value out(Json::objectValue);
    try {
        // A command must be an object with a text "command"; an unknown name is an error.
        if (!command.isObject() || !command["command"].isString()) throw BadCommand("no \"command\" text");
        std::string name = command["command"].asString();
        auto it = handlers.find(name);
        if (it == handlers.end()) throw BadCommand("unknown command \"" + name + "\"");
        it->second(command, out);
        // ok joins the handler's fields only after the handler returns without throwing.
        out["ok"] = true;
    } catch (const std::exception& e) {
        // Output a handler wrote before throwing is discarded, so an error answer holds only ok
        // and error.
        out = Json::Value(Json::objectValue);
        out["ok"] = false;
        out["error"] = e.what();
    }
    return out;
}

}  // namespace zeltosim
