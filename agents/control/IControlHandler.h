#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

namespace control_channel
{

// A piece of work for an agent, offered to its held-open status request: the waiting connection, the
// agent's status body (JSON text), the computer id and the computer's name (UTF-8). Returns true when it
// answered the connection, false when it does not apply and sent nothing. Every job first checks
// IConnection::isReplied and returns false when the request was already answered.
using ControlJob = std::function<bool(std::shared_ptr<web::IConnection> connection, const std::string& body,
                                      int computerId, const std::string& computerName)>;

// The agents' control channel. All of its state lives on one strand: tasks given to post, jobs and
// housekeeping callbacks run there, one at a time.
class IControlHandler
{
public:
    // A computer id in a submission list meaning every computer: the job becomes a broadcast job.
    static constexpr int allComputers = 2147483647;

    virtual ~IControlHandler() = default;

    // The route of the agents' status post: answers 102 and keeps the connection until a job replies.
    // Runs on a listener thread.
    virtual web::HttpReply handleStatus(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                        std::shared_ptr<web::IConnection> connection) = 0;
    // Runs the task later inside the strand. Returns at once.
    virtual void post(std::function<void()> task) = 0;
    // Runs the task later on an I/O thread outside the strand; never inside the call.
    virtual void postConcurrent(std::function<void()> task) = 0;
    // Runs the task inside the strand once the delay has passed; returns at once. A task still waiting when
    // the channel stops is dropped unrun.
    virtual void postAfter(std::chrono::steady_clock::duration delay, std::function<void()> task) = 0;
    // Inside the strand only: sends the reply on the computer's waiting request and forgets the request;
    // false when the computer has none.
    virtual bool replyToWaitingRequest(int computerId, const web::HttpReply& reply) = 0;
    // Inside the strand only.
    virtual bool hasWaitingRequest(int computerId) = 0;
    // Offers the job to the first listed computer that waits, else queues it for all of them until one
    // takes it; a list holding allComputers makes it a broadcast job kept under its name. Returns at once.
    virtual void submitJob(std::vector<int> computerIds, std::string name, ControlJob job) = 0;
    virtual void submitJob(int computerId, std::string name, ControlJob job) = 0;
    // Called once per housekeeping period inside the strand, in the order of addition. Not synchronised:
    // add callbacks while wiring the server, before it serves. The callback must not be empty.
    virtual void addHousekeepingCallback(std::function<void()> callback) = 0;
};

}  // namespace control_channel
