#include "app/AppNotifications.h"

namespace pellora {

AppNotifications& AppNotifications::center() {
    static AppNotifications c;
    return c;
}

}  // namespace pellora
