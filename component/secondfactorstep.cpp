/*
 * Asks the installed factor first whether the user needs it, and calls verify only if so.
 */
#include "component/secondfactorstep.h"

#include "component/user.h"

void TSecondFactorStep::setFactor(std::unique_ptr<TSecondFactor> factor)
{
    m_factor = std::move(factor);
}

LoginVerdict TSecondFactorStep::check(const TUser &user)
{
    if (!m_factor || !m_factor->isRequired(user))
        return LoginVerdict::Passed;
    return m_factor->verify(user);
}
