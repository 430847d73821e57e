/*
 * Process-wide entry object: one lazily built instance owns the shared settings, and CreateServer
 * always makes a ZeltoServer.
 */
#include "VEQDataSource.h"

#include "VEQConfig.h"
#include "ZeltoServer.h"

VEQDataSource& VEQDataSource::Get() {
    // Built on the first call; concurrent first calls wait for that construction to finish.
    static VEQDataSource instance;
    return instance;
}

VEQDataSource::VEQDataSource() : m_config(std::make_shared<VEQConfig>("veq_config")) {}

VEQDataSource::~VEQDataSource() = default;

std::shared_ptr<Server> VEQDataSource::CreateServer(const wxString& address) {
    return std::make_shared<ZeltoServer>(address);
}

std::shared_ptr<VEQConfig> VEQDataSource::GetConfig() {
    return m_config;
}

void VEQDataSource::AbortConnections() {
    ZeltoServer::AbortAllConnections();
}
