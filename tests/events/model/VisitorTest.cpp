#include "EventSamples.h"

#include "events/model/ConstVisitor.h"
#include "events/model/Visitor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// Visitors that record which operation an event reached.
class SlotRecorder : public Visitor
{
public:
    int slot = -1;
    bool record(int s)
    {
        slot = s;
        return true;
    }
    bool visitDefault(BaseEvent*) override { return record(1); }
    bool visitProcessEvent(ProcessEvent*) override { return record(2); }
    bool visitOpenProcessEvent(OpenProcessEvent*) override { return record(3); }
    bool visitRegistryEvent(RegistryEvent*) override { return record(4); }
    bool visitFileIoCreateEvent(FileIoCreateEvent*) override { return record(5); }
    bool visitFileIoInfoEvent(FileIoInfoEvent*) override { return record(6); }
    bool visitFileRenameEvent(FileRenameEvent*) override { return record(7); }
    bool visitFileIoReadWriteEvent(FileIoReadWriteEvent*) override { return record(8); }
    bool visitTcpIpEvent(TcpIpEvent*) override { return record(9); }
    bool visitTcpIpProtocolIdentifiedEvent(TcpIpProtocolIdentifiedEvent*) override { return record(10); }
    bool visitHttpEvent(HttpEvent*) override { return record(11); }
    bool visitOutboundTrafficEvent(OutboundTrafficEvent*) override { return record(12); }
    bool visitMetadataEvent(MetadataEvent*) override { return record(13); }
    bool visitRepunetEvent(RepunetEvent*) override { return record(14); }
    bool visitRuleActivatedAlarmEvent(RuleActivatedAlarmEvent*) override { return record(15); }
    bool visitMalwareAlarmEvent(MalwareAlarmEvent*) override { return record(16); }
    bool visitExploitDetectedAlarmEvent(ExploitDetectedAlarmEvent*) override { return record(17); }
    bool visitFirewallDetectionAlarmEvent(FirewallDetectionAlarmEvent*) override { return record(18); }
    bool visitBlockedAddressAlarmEvent(BlockedAddressAlarmEvent*) override { return record(19); }
    bool visitCryptoBlockerDetectionAlarmEvent(CryptoBlockerDetectionAlarmEvent*) override { return record(20); }
    bool visitMachineDataEvent(MachineDataEvent*) override { return record(21); }
    bool visitDllLoadEvent(DllLoadEvent*) override { return record(22); }
    bool visitOriginUrlEvent(OriginUrlEvent*) override { return record(23); }
    bool visitModuleDropEvent(ModuleDropEvent*) override { return record(24); }
    bool visitScriptExecutedEvent(ScriptExecutedEvent*) override { return record(25); }
    bool visitHideCommandLineEvent(HideCommandLineEvent*) override { return record(26); }
    bool visitDropEvent(DropEvent*) override { return record(27); }
    bool visitStoreEvent(StoreEvent*) override { return record(28); }
    bool visitRuleHitCount(RuleHitCount*) override { return record(29); }
    bool visitDnsResolveEvent(DnsResolveEvent*) override { return record(30); }
    bool visitUserManagementActivityEvent(UserManagementActivityEvent*) override { return record(31); }
    bool visitUserLogonActivityEvent(UserLogonActivityEvent*) override { return record(32); }
    bool visitUserRemoteLogonActivityEvent(UserRemoteLogonActivityEvent*) override { return record(33); }
    bool visitUserInGroupManagementActivityEvent(UserInGroupManagementActivityEvent*) override { return record(34); }
    bool visitAmsiTriggerEvent(AmsiTriggerEvent*) override { return record(35); }
    bool visitBlockProcessExecutableEvent(BlockProcessExecutableEvent*) override { return record(36); }
    bool visitBlockModuleEvent(BlockModuleEvent*) override { return record(37); }
    bool visitWmiPersistenceEvent(WmiPersistenceEvent*) override { return record(38); }
    bool visitWmiExecutionEvent(WmiExecutionEvent*) override { return record(39); }
    bool visitIsolationByRuleEvent(IsolationByRuleEvent*) override { return record(40); }
    bool visitWmiQueryEvent(WmiQueryEvent*) override { return record(41); }
    bool visitMarkAsCompromisedEvent(MarkAsCompromisedEvent*) override { return record(42); }
    bool visitMarkAsResolvedEvent(MarkAsResolvedEvent*) override { return record(43); }
    bool visitCodeInjectionEvent(CodeInjectionEvent*) override { return record(44); }
    bool visitReferencedModuleEvent(ReferencedModuleEvent*) override { return record(45); }
    bool visitKillProcessEvent(KillProcessEvent*) override { return record(46); }
    bool visitShutdownEvent(ShutdownEvent*) override { return record(47); }
    bool visitLogOutEvent(LogOutEvent*) override { return record(48); }
    bool visitRebootEvent(RebootEvent*) override { return record(49); }
    bool visitDriverEvent(DriverEvent*) override { return record(50); }
    bool visitFileAttributeEvent(FileAttributeEvent*) override { return record(51); }
    bool visitSystemApiCallEvent(SystemApiCallEvent*) override { return record(52); }
    bool visitSubmitToSandvaultEvent(SubmitToSandvaultEvent*) override { return record(54); }
    bool visitReportIncidentEvent(ReportIncidentEvent*) override { return record(55); }
    bool visitAttachAlarmsToIncidentEvent(AttachAlarmsToIncidentEvent*) override { return record(56); }
    bool visitBehavioralEvent(BehavioralEvent*) override { return record(57); }
    bool visitRuleMarkedSuspiciousModuleEvent(RuleMarkedSuspiciousModuleEvent*) override { return record(58); }
    bool visitBlockProcessSuspiciousModulesEvent(BlockProcessSuspiciousModulesEvent*) override { return record(59); }
    bool visitExclusionFalseNegativeEvent(ExclusionFalseNegativeEvent*) override { return record(60); }
    bool visitDiagnosticEvent(DiagnosticEvent*) override { return record(61); }
    bool visitRuleMatchedSequenceStepEvent(RuleMatchedSequenceStepEvent*) override { return record(62); }
    bool visitRuleMatchedThresholdHitEvent(RuleMatchedThresholdHitEvent*) override { return record(63); }
    bool visitActionTakenEvent(ActionTakenEvent*) override { return record(64); }
    bool visitWinServicesActivityEvent(WinServicesActivityEvent*) override { return record(66); }
    bool visitWinScheduledTaskEvent(WinScheduledTaskEvent*) override { return record(67); }
    bool visitWinVirtualDiskMountedEvent(WinVirtualDiskMountedEvent*) override { return record(68); }
    bool visitBitsJobAddFileEvent(BitsJobAddFileEvent*) override { return record(69); }
    bool visitRiskScoreIncreasedEvent(RiskScoreIncreasedEvent*) override { return record(70); }
    bool visitVolumeShadowCopyDeleteEvent(VolumeShadowCopyDeleteEvent*) override { return record(71); }
    bool visitUSBMountEvent(USBMountEvent*) override { return record(72); }
    bool visitDropProcessEvent(DropProcessEvent*) override { return record(73); }
};

class ConstSlotRecorder : public ConstVisitor
{
public:
    int slot = -1;
    bool record(int s)
    {
        slot = s;
        return true;
    }
    bool visitDefault(const BaseEvent*) override { return record(1); }
    bool visitProcessEvent(const ProcessEvent*) override { return record(2); }
    bool visitOpenProcessEvent(const OpenProcessEvent*) override { return record(3); }
    bool visitRegistryEvent(const RegistryEvent*) override { return record(4); }
    bool visitFileIoCreateEvent(const FileIoCreateEvent*) override { return record(5); }
    bool visitFileIoInfoEvent(const FileIoInfoEvent*) override { return record(6); }
    bool visitFileRenameEvent(const FileRenameEvent*) override { return record(7); }
    bool visitFileIoReadWriteEvent(const FileIoReadWriteEvent*) override { return record(8); }
    bool visitTcpIpEvent(const TcpIpEvent*) override { return record(9); }
    bool visitTcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent*) override { return record(10); }
    bool visitHttpEvent(const HttpEvent*) override { return record(11); }
    bool visitOutboundTrafficEvent(const OutboundTrafficEvent*) override { return record(12); }
    bool visitMetadataEvent(const MetadataEvent*) override { return record(13); }
    bool visitRepunetEvent(const RepunetEvent*) override { return record(14); }
    bool visitRuleActivatedAlarmEvent(const RuleActivatedAlarmEvent*) override { return record(15); }
    bool visitMalwareAlarmEvent(const MalwareAlarmEvent*) override { return record(16); }
    bool visitExploitDetectedAlarmEvent(const ExploitDetectedAlarmEvent*) override { return record(17); }
    bool visitFirewallDetectionAlarmEvent(const FirewallDetectionAlarmEvent*) override { return record(18); }
    bool visitBlockedAddressAlarmEvent(const BlockedAddressAlarmEvent*) override { return record(19); }
    bool visitCryptoBlockerDetectionAlarmEvent(const CryptoBlockerDetectionAlarmEvent*) override { return record(20); }
    bool visitMachineDataEvent(const MachineDataEvent*) override { return record(21); }
    bool visitDllLoadEvent(const DllLoadEvent*) override { return record(22); }
    bool visitOriginUrlEvent(const OriginUrlEvent*) override { return record(23); }
    bool visitModuleDropEvent(const ModuleDropEvent*) override { return record(24); }
    bool visitScriptExecutedEvent(const ScriptExecutedEvent*) override { return record(25); }
    bool visitHideCommandLineEvent(const HideCommandLineEvent*) override { return record(26); }
    bool visitDropEvent(const DropEvent*) override { return record(27); }
    bool visitStoreEvent(const StoreEvent*) override { return record(28); }
    bool visitRuleHitCount(const RuleHitCount*) override { return record(29); }
    bool visitDnsResolveEvent(const DnsResolveEvent*) override { return record(30); }
    bool visitUserManagementActivityEvent(const UserManagementActivityEvent*) override { return record(31); }
    bool visitUserLogonActivityEvent(const UserLogonActivityEvent*) override { return record(32); }
    bool visitUserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent*) override { return record(33); }
    bool visitUserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent*) override
    {
        return record(34);
    }
    bool visitAmsiTriggerEvent(const AmsiTriggerEvent*) override { return record(35); }
    bool visitBlockProcessExecutableEvent(const BlockProcessExecutableEvent*) override { return record(36); }
    bool visitBlockModuleEvent(const BlockModuleEvent*) override { return record(37); }
    bool visitWmiPersistenceEvent(const WmiPersistenceEvent*) override { return record(38); }
    bool visitWmiExecutionEvent(const WmiExecutionEvent*) override { return record(39); }
    bool visitIsolationByRuleEvent(const IsolationByRuleEvent*) override { return record(40); }
    bool visitWmiQueryEvent(const WmiQueryEvent*) override { return record(41); }
    bool visitMarkAsCompromisedEvent(const MarkAsCompromisedEvent*) override { return record(42); }
    bool visitMarkAsResolvedEvent(const MarkAsResolvedEvent*) override { return record(43); }
    bool visitCodeInjectionEvent(const CodeInjectionEvent*) override { return record(44); }
    bool visitReferencedModuleEvent(const ReferencedModuleEvent*) override { return record(45); }
    bool visitKillProcessEvent(const KillProcessEvent*) override { return record(46); }
    bool visitShutdownEvent(const ShutdownEvent*) override { return record(47); }
    bool visitLogOutEvent(const LogOutEvent*) override { return record(48); }
    bool visitRebootEvent(const RebootEvent*) override { return record(49); }
    bool visitDriverEvent(const DriverEvent*) override { return record(50); }
    bool visitFileAttributeEvent(const FileAttributeEvent*) override { return record(51); }
    bool visitSystemApiCallEvent(const SystemApiCallEvent*) override { return record(52); }
    bool visitSubmitToSandvaultEvent(const SubmitToSandvaultEvent*) override { return record(54); }
    bool visitReportIncidentEvent(const ReportIncidentEvent*) override { return record(55); }
    bool visitAttachAlarmsToIncidentEvent(const AttachAlarmsToIncidentEvent*) override { return record(56); }
    bool visitBehavioralEvent(const BehavioralEvent*) override { return record(57); }
    bool visitRuleMarkedSuspiciousModuleEvent(const RuleMarkedSuspiciousModuleEvent*) override { return record(58); }
    bool visitBlockProcessSuspiciousModulesEvent(const BlockProcessSuspiciousModulesEvent*) override
    {
        return record(59);
    }
    bool visitExclusionFalseNegativeEvent(const ExclusionFalseNegativeEvent*) override { return record(60); }
    bool visitDiagnosticEvent(const DiagnosticEvent*) override { return record(61); }
    bool visitRuleMatchedSequenceStepEvent(const RuleMatchedSequenceStepEvent*) override { return record(62); }
    bool visitRuleMatchedThresholdHitEvent(const RuleMatchedThresholdHitEvent*) override { return record(63); }
    bool visitActionTakenEvent(const ActionTakenEvent*) override { return record(64); }
    bool visitWinServicesActivityEvent(const WinServicesActivityEvent*) override { return record(66); }
    bool visitWinScheduledTaskEvent(const WinScheduledTaskEvent*) override { return record(67); }
    bool visitWinVirtualDiskMountedEvent(const WinVirtualDiskMountedEvent*) override { return record(68); }
    bool visitBitsJobAddFileEvent(const BitsJobAddFileEvent*) override { return record(69); }
    bool visitRiskScoreIncreasedEvent(const RiskScoreIncreasedEvent*) override { return record(70); }
    bool visitVolumeShadowCopyDeleteEvent(const VolumeShadowCopyDeleteEvent*) override { return record(71); }
    bool visitUSBMountEvent(const USBMountEvent*) override { return record(72); }
    bool visitDropProcessEvent(const DropProcessEvent*) override { return record(73); }
};

class NothingOverridden : public Visitor
{
};

class DefaultOnly : public ConstVisitor
{
public:
    bool visitDefault(const BaseEvent*) override { return true; }
};

class InfoOnly : public Visitor
{
public:
    bool visitFileIoInfoEvent(FileIoInfoEvent*) override
    {
        sawInfo = true;
        return true;
    }
    bool visitDefault(BaseEvent*) override
    {
        sawDefault = true;
        return false;
    }
    bool sawInfo = false;
    bool sawDefault = false;
};

TEST(Visitor, EveryClassReachesItsOwnSlotInBothVisitors)
{
    auto process = std::make_shared<ProcessInfo>();
    const auto events = eventsamples::oneOfEachClass(process);
    ASSERT_EQ(events.size(), 70u);
    std::set<int> slots;
    for (const auto& [slot, event] : events)
    {
        SlotRecorder visitor;
        EXPECT_TRUE(event->accept(visitor));
        EXPECT_EQ(visitor.slot, slot);

        ConstSlotRecorder constVisitor;
        EXPECT_TRUE(static_cast<const BaseEvent&>(*event).accept(constVisitor));
        EXPECT_EQ(constVisitor.slot, slot);
        slots.insert(visitor.slot);
    }
    EXPECT_EQ(slots.size(), 70u) << "two classes share a slot";
    EXPECT_EQ(slots.count(53), 0u);
    EXPECT_EQ(slots.count(65), 0u);
}

TEST(Visitor, DefaultsFallBackToVisitDefault)
{
    auto process = std::make_shared<ProcessInfo>();
    for (const auto& [slot, event] : eventsamples::oneOfEachClass(process))
    {
        NothingOverridden nothing;
        EXPECT_FALSE(event->accept(nothing)) << "slot " << slot;
        DefaultOnly all;
        EXPECT_TRUE(static_cast<const BaseEvent&>(*event).accept(all)) << "slot " << slot;
    }
}

TEST(Visitor, DerivedConcreteClassIsNotVisitedAsItsBase)
{
    FileRenameEvent rename(nullptr, eventsamples::kTime);
    InfoOnly visitor;
    EXPECT_FALSE(rename.accept(visitor));
    EXPECT_TRUE(visitor.sawDefault);
    EXPECT_FALSE(visitor.sawInfo);

    FileIoInfoEvent info(nullptr, eventsamples::kTime);
    InfoOnly infoVisitor;
    EXPECT_TRUE(info.accept(infoVisitor));
    EXPECT_TRUE(infoVisitor.sawInfo);
}

}  // namespace
