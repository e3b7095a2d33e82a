#pragma once

// The README's Galera cluster on test hosts: three nodes, one per host, and the haproxy balancer on a host of its
// own (scripts/lib/galera.sh), with the account given created on every node. The cluster's folder keeps each
// node's data, logs, ports and host, so that a node killed later starts again on its own host and ports.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/HttpTestPeer.h"
#include "support/TestHosts.h"

namespace vqtest
{

class GaleraOnTestHosts
{
public:
    struct Layout
    {
        std::vector<std::string> nodes;  // three test hosts, node 1 first
        std::string balancer;            // the balancer's test host
        std::string user;
        std::string password;
        // "wsrep": a node is healthy when it is a synced member of the primary component; "mysql": when it
        // logs a client in.
        std::string check = "wsrep";
        // Every session goes to this node (1..3) while it is healthy, the others standing by in order.
        std::optional<int> writer;
        // "0.0.0.0": the balancer listens on every address of its host, a second link's included.
        std::string bind;
    };

    // Starts the nodes and the balancer; throws with what the script said when they do not come up.
    GaleraOnTestHosts(const TestHosts& hosts, const Layout& layout, std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
        if (layout.nodes.size() != 3)
            throw std::invalid_argument("a Galera cluster on test hosts has three nodes");
        std::string places;
        for (const std::string& node : layout.nodes)
            places += (places.empty() ? "" : " ") + hosts.ns(node) + ":" + hosts.address(node);
        const std::string command = fmt::format(
            "VQ_DB_USER='{}' VQ_DB_PASSWORD='{}' VQ_GALERA_HOSTS='{}' VQ_GALERA_BALANCER_HOST='{}:{}' "
            "VQ_GALERA_BALANCER_CHECK={} VQ_GALERA_BALANCER_WRITER={} VQ_GALERA_BALANCER_BIND={} bash -c '. "
            "{}/scripts/lib/galera.sh && galera_start {} && galera_balancer_start {} && echo \"balancer port "
            "$VQ_GALERA_BALANCER_PORT\"' 2>&1",
            layout.user, layout.password, places, hosts.ns(layout.balancer), hosts.address(layout.balancer),
            layout.check, layout.writer ? std::to_string(*layout.writer) : "", layout.bind, VQ_SOURCE_DIR,
            m_folder.string(), m_folder.string());
        std::string said;
        const int status = httptest::runCommand(command, said);
        const std::size_t at = said.rfind("balancer port ");
        if (status != 0 || at == std::string::npos)
            throw std::runtime_error("the Galera cluster did not start:\n" + said);
        m_balancerPort = static_cast<std::uint16_t>(std::stoi(said.substr(at + 14)));
    }

    std::uint16_t balancerPort() const { return m_balancerPort; }
    const std::filesystem::path& folder() const { return m_folder; }

    // Runs scripts/galera on the cluster's folder: "kill N" (SIGKILL) or "rejoin N" (starts node N, 1..3, and
    // waits until it is synced). Throws with what the script printed when it fails.
    void control(const std::string& command, int node) const
    {
        std::string said;
        if (httptest::runCommand(
                fmt::format("{}/scripts/galera {} '{}' {} 2>&1", VQ_SOURCE_DIR, command, m_folder.string(), node),
                said) != 0)
            throw std::runtime_error(fmt::format("scripts/galera {} {} failed:\n{}", command, node, said));
    }

    // SQL as root on node N (1..3) through its socket, which a node cut off from the others still answers. A
    // causal read waits until the node applied what the cluster committed before it; otherwise a node outside
    // the primary component answers from what it holds.
    std::string sql(int node, const std::string& text, bool causal = true) const
    {
        std::string output;
        httptest::runCommand(
            fmt::format("mariadb --no-defaults --protocol=socket --socket='{}' -uroot -N -B -e "
                        "\"{}{}\" 2>&1",
                        (m_folder / fmt::format("node{}", node) / "mysqld.sock").string(),
                        causal ? "SET SESSION wsrep_sync_wait = 1; " : "SET SESSION wsrep_dirty_reads = 1; ", text),
            output);
        return output;
    }

    // The node's wsrep_cluster_status, wsrep_local_state_comment and wsrep_cluster_size, as "Primary Synced 3".
    std::string state(int node) const
    {
        std::string status, comment, size;
        std::istringstream lines(sql(node,
                                     "SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_cluster_status', "
                                     "'wsrep_local_state_comment', 'wsrep_cluster_size')",
                                     false));
        for (std::string line; std::getline(lines, line);)
        {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            const std::string name = line.substr(0, tab);
            const std::string value = line.substr(tab + 1);
            (name == "wsrep_cluster_status" ? status : name == "wsrep_cluster_size" ? size : comment) = value;
        }
        return status.empty() ? std::string("(no answer)") : status + " " + comment + " " + size;
    }

private:
    std::filesystem::path m_folder;
    std::uint16_t m_balancerPort = 0;
};

}  // namespace vqtest
