/*
 * Default OpenMailBox: it only sees whether GetMailBox returned a mailbox, so every empty answer
 * is reported as REFUSED and FAILED is never set here.
 */
#include "ScanAPIComponent.h"

ScanAPIComponent::ScanAPIComponent() = default;

ScanAPIComponent::~ScanAPIComponent() = default;

std::shared_ptr<MailBox> ScanAPIComponent::OpenMailBox(const wxString& mailboxName,
                                                       const wxString& mailboxPassword,
                                                       MailboxFailure& failure) {
    std::shared_ptr<MailBox> mailbox = GetMailBox(mailboxName, mailboxPassword);
    failure = mailbox ? MailboxFailure::NONE : MailboxFailure::REFUSED;
    return mailbox;
}
