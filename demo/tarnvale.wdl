# Tarnvale demo battle, for the stand-in engine.
#
# Aldric (a swordsman) and Mira (an ether mage) fight a troll and a goblin,
# round by round until one side has fallen or 20 rounds have passed, by the
# rules of a fight that tarnvale-balance works out the odds of (its README):
# each fighter starts with the hit points of stat_maxhp and the ether points
# of stat_maxep; in each round every standing fighter acts once, the heroes
# first, then the foes; it uses the first move of its list that move_use lets
# its EP pay for, or waits; it attacks one standing foe, chosen by its target
# rule; every attack is resolved by the plug-in, leaves its account in
# log.txt and pops its damage number up on screen, and a fighter at 0 HP has
# fallen. The frames then run on until every number has faded. Its
# registrations are what tarnvale-balance script writes for demo/roster.toml,
# which holds the same fight; scripts/play holds the two together.

call log_open
call popnum_init
every_frame animate_numbers

# --- The fighters ----------------------------------------------------------
# stat_register_a takes base1, endurance and base3; stat_register_b speed,
# base5 and base6, and hands back the character's id.
call stat_register_a 10 12 8
aldric = call stat_register_b 6 14 9
call stat_register_a 4 6 16
mira = call stat_register_b 8 14 14
call stat_register_a 14 18 4
troll = call stat_register_b 2 20 3
call stat_register_a 6 5 3
goblin = call stat_register_b 9 6 2

entity aldric_body = aldric 5
entity mira_body = mira 4
entity troll_body = troll 8
entity goblin_body = goblin 6

print "=== The fighters ==="
hp = call stat_maxhp aldric 5
ep = call stat_maxep aldric 5
weaponry = call stat_weaponry aldric 5
ether = call stat_ether aldric 5
skill = call stat_skill aldric 5
resistance = call stat_resistance aldric 5
critical = call stat_critical aldric
speed = call stat_move aldric
print "Aldric (level 5): HP" hp "EP" ep "weaponry" weaponry "ether" ether "skill" skill "resistance" resistance "critical %" critical "move" speed
hp = call stat_maxhp mira 4
ep = call stat_maxep mira 4
weaponry = call stat_weaponry mira 4
ether = call stat_ether mira 4
skill = call stat_skill mira 4
resistance = call stat_resistance mira 4
critical = call stat_critical mira
speed = call stat_move mira
print "Mira (level 4): HP" hp "EP" ep "weaponry" weaponry "ether" ether "skill" skill "resistance" resistance "critical %" critical "move" speed
hp = call stat_maxhp troll 8
ep = call stat_maxep troll 8
resistance = call stat_resistance troll 8
critical = call stat_critical troll
print "Troll (level 8): HP" hp "EP" ep "resistance" resistance "critical %" critical
hp = call stat_maxhp goblin 6
ep = call stat_maxep goblin 6
resistance = call stat_resistance goblin 6
critical = call stat_critical goblin
print "Goblin (level 6): HP" hp "EP" ep "resistance" resistance "critical %" critical

# --- Weapons: a model file and a magnitude ----------------------------------
longsword = call weapon_register "models/longsword.mdl" 10
ashwood_staff = call weapon_register "models/ashwood_staff.mdl" 4
troll_club = call weapon_register "models/troll_club.mdl" 7
file = call weapon_get_file longsword
print "Aldric carries" text(file)
file = call weapon_get_file ashwood_staff
print "Mira carries" text(file)
file = call weapon_get_file troll_club
print "The troll and the goblin carry" text(file)

# --- Moves: a name, the script function that carries it out, a cost, a type -
# Types: 0 weaponry, 1 ether, 2 skill; any other type is a plain move.
slash = call move_register "Slash" "slash_action" 15 0
call move_set_magnitude slash 3
call move_set_mastery slash 80 120
firebolt = call move_register "Firebolt" "firebolt_action" 15 1
call move_set_magnitude firebolt 4
call move_set_mastery firebolt 90 110
call move_set_effect firebolt "burn_effect"
quick_strike = call move_register "Quick Strike" "quick_action" 2 2
call move_set_magnitude quick_strike 3
call move_set_mastery quick_strike 70 130
call move_set_effect quick_strike "stagger_effect"
stomp = call move_register "Stomp" "stomp_action" 0 5
call move_set_magnitude stomp 14
call move_set_mastery stomp 100 100

# Who attacks, and whether move_use ran the move's action: the actions below
# read the one and set the other (they stand below these lines, as a name is
# used only below the line that first gives it a value).
attacker = aldric
acted = 0
function slash_action
    acted = 1
    print "  Aldric swings his longsword."
end
function firebolt_action
    acted = 1
    print "  Mira hurls a firebolt."
end
function quick_action
    acted = 1
    if attacker == aldric
        print "  Aldric darts in with a quick strike."
    else
        print "  The goblin darts in with a quick strike."
    end
end
function stomp_action
    acted = 1
    print "  The troll stomps the ground."
end
function burn_effect
    print "  Flames cling to the target."
end
function stagger_effect
    print "  The target staggers back."
end

function animate_numbers
    call popnum_handle
end

# --- The battle ---------------------------------------------------------------
aldric_hp = call stat_maxhp aldric 5
aldric_ep = call stat_maxep aldric 5
mira_hp = call stat_maxhp mira 4
mira_ep = call stat_maxep mira 4
troll_hp = call stat_maxhp troll 8
troll_ep = call stat_maxep troll 8
goblin_hp = call stat_maxhp goblin 6
goblin_ep = call stat_maxep goblin 6
heroes_standing = 2
monsters_standing = 2
fighting = heroes_standing * monsters_standing
round = 0

print "=== The battle ==="
# A fighter at 0 HP has fallen: it no longer acts and no one attacks it. The
# battle ends the moment a side has no one standing, or after round 20.
while fighting
    round = round + 1
    print "--- Round" round "--- Aldric HP" aldric_hp "EP" aldric_ep "| Mira HP" mira_hp "EP" mira_ep "| Troll HP" troll_hp "EP" troll_ep "| Goblin HP" goblin_hp "EP" goblin_ep

    # Aldric: a Slash while his EP pays for it, then Quick Strikes; the
    # first foe standing, the troll before the goblin.
    if fighting
        if aldric_hp > 0
            attacker = aldric
            acted = 0
            move = slash
            aldric_ep = call move_use aldric_ep slash
            if acted == 0
                print "  Aldric has" aldric_ep "EP left: not enough for Slash (15)."
                move = quick_strike
                aldric_ep = call move_use aldric_ep quick_strike
            end
            if acted == 0
                print "Aldric waits: his" aldric_ep "EP pay for no move."
            end
            if acted
                if troll_hp > 0
                    damage = call weapon_damage troll_body aldric_body move longsword
                    critical = call weapon_last_critical
                    troll_hp = troll_hp - damage
                    if troll_hp < 0
                        troll_hp = 0
                    end
                    if move == slash
                        print "Aldric -> Troll, Slash:" damage "damage, critical hit:" yes_no(critical) "- Troll HP left:" troll_hp
                    else
                        print "Aldric -> Troll, Quick Strike:" damage "damage, critical hit:" yes_no(critical) "- Troll HP left:" troll_hp
                    end
                    x = round * 16
                    x = x + 400
                    call popnum_show_native 1 x 260 damage
                    call move_effect_function move
                    if troll_hp <= 0
                        print "  The troll falls."
                        monsters_standing = monsters_standing - 1
                        fighting = heroes_standing * monsters_standing
                    end
                else
                    damage = call weapon_damage goblin_body aldric_body move longsword
                    critical = call weapon_last_critical
                    goblin_hp = goblin_hp - damage
                    if goblin_hp < 0
                        goblin_hp = 0
                    end
                    if move == slash
                        print "Aldric -> Goblin, Slash:" damage "damage, critical hit:" yes_no(critical) "- Goblin HP left:" goblin_hp
                    else
                        print "Aldric -> Goblin, Quick Strike:" damage "damage, critical hit:" yes_no(critical) "- Goblin HP left:" goblin_hp
                    end
                    x = round * 16
                    x = x + 160
                    call popnum_show_native 1 x 300 damage
                    call move_effect_function move
                    if goblin_hp <= 0
                        print "  The goblin falls."
                        monsters_standing = monsters_standing - 1
                        fighting = heroes_standing * monsters_standing
                    end
                end
            end
            wait 8
        end
    end

    # Mira: a Firebolt while her EP pays for it; the first foe standing.
    if fighting
        if mira_hp > 0
            attacker = mira
            acted = 0
            move = firebolt
            mira_ep = call move_use mira_ep firebolt
            if acted == 0
                print "Mira waits: her" mira_ep "EP are not enough for Firebolt (15)."
            end
            if acted
                if troll_hp > 0
                    damage = call weapon_damage troll_body mira_body move ashwood_staff
                    critical = call weapon_last_critical
                    troll_hp = troll_hp - damage
                    if troll_hp < 0
                        troll_hp = 0
                    end
                    print "Mira -> Troll, Firebolt:" damage "damage, critical hit:" yes_no(critical) "- Troll HP left:" troll_hp
                    x = round * 16
                    x = x + 400
                    call popnum_show_native 1 x 260 damage
                    call move_effect_function move
                    if troll_hp <= 0
                        print "  The troll falls."
                        monsters_standing = monsters_standing - 1
                        fighting = heroes_standing * monsters_standing
                    end
                else
                    damage = call weapon_damage goblin_body mira_body move ashwood_staff
                    critical = call weapon_last_critical
                    goblin_hp = goblin_hp - damage
                    if goblin_hp < 0
                        goblin_hp = 0
                    end
                    print "Mira -> Goblin, Firebolt:" damage "damage, critical hit:" yes_no(critical) "- Goblin HP left:" goblin_hp
                    x = round * 16
                    x = x + 160
                    call popnum_show_native 1 x 300 damage
                    call move_effect_function move
                    if goblin_hp <= 0
                        print "  The goblin falls."
                        monsters_standing = monsters_standing - 1
                        fighting = heroes_standing * monsters_standing
                    end
                end
            end
            wait 8
        end
    end

    # The troll: a Stomp, which costs nothing; the first hero standing,
    # Aldric before Mira.
    if fighting
        if troll_hp > 0
            attacker = troll
            acted = 0
            move = stomp
            troll_ep = call move_use troll_ep stomp
            if acted == 0
                print "The troll waits: its" troll_ep "EP are not enough for Stomp (0)."
            end
            if acted
                if aldric_hp > 0
                    damage = call weapon_damage aldric_body troll_body move troll_club
                    critical = call weapon_last_critical
                    aldric_hp = aldric_hp - damage
                    if aldric_hp < 0
                        aldric_hp = 0
                    end
                    print "Troll -> Aldric, Stomp:" damage "damage, critical hit:" yes_no(critical) "- Aldric HP left:" aldric_hp
                    x = round * 16
                    x = x + 120
                    call popnum_show_native 1 x 280 damage
                    call move_effect_function move
                    if aldric_hp <= 0
                        print "  Aldric falls."
                        heroes_standing = heroes_standing - 1
                        fighting = heroes_standing * monsters_standing
                    end
                else
                    damage = call weapon_damage mira_body troll_body move troll_club
                    critical = call weapon_last_critical
                    mira_hp = mira_hp - damage
                    if mira_hp < 0
                        mira_hp = 0
                    end
                    print "Troll -> Mira, Stomp:" damage "damage, critical hit:" yes_no(critical) "- Mira HP left:" mira_hp
                    x = round * 16
                    x = x + 140
                    call popnum_show_native 1 x 240 damage
                    call move_effect_function move
                    if mira_hp <= 0
                        print "  Mira falls."
                        heroes_standing = heroes_standing - 1
                        fighting = heroes_standing * monsters_standing
                    end
                end
            end
            wait 8
        end
    end

    # The goblin: Quick Strikes while its EP pays for them; the weakest hero
    # standing (the one with the fewest HP, Aldric on a tie).
    if fighting
        if goblin_hp > 0
            attacker = goblin
            acted = 0
            move = quick_strike
            goblin_ep = call move_use goblin_ep quick_strike
            if acted == 0
                print "The goblin waits: its" goblin_ep "EP are not enough for Quick Strike (2)."
            end
            if acted
                mira_weakest = mira_hp < aldric_hp
                if aldric_hp <= 0
                    mira_weakest = 1
                end
                if mira_hp <= 0
                    mira_weakest = 0
                end
                if mira_weakest
                    damage = call weapon_damage mira_body goblin_body move troll_club
                    critical = call weapon_last_critical
                    mira_hp = mira_hp - damage
                    if mira_hp < 0
                        mira_hp = 0
                    end
                    print "Goblin -> Mira, Quick Strike:" damage "damage, critical hit:" yes_no(critical) "- Mira HP left:" mira_hp
                    x = round * 16
                    x = x + 140
                    call popnum_show_native 1 x 240 damage
                    call move_effect_function move
                    if mira_hp <= 0
                        print "  Mira falls."
                        heroes_standing = heroes_standing - 1
                        fighting = heroes_standing * monsters_standing
                    end
                else
                    damage = call weapon_damage aldric_body goblin_body move troll_club
                    critical = call weapon_last_critical
                    aldric_hp = aldric_hp - damage
                    if aldric_hp < 0
                        aldric_hp = 0
                    end
                    print "Goblin -> Aldric, Quick Strike:" damage "damage, critical hit:" yes_no(critical) "- Aldric HP left:" aldric_hp
                    x = round * 16
                    x = x + 120
                    call popnum_show_native 1 x 280 damage
                    call move_effect_function move
                    if aldric_hp <= 0
                        print "  Aldric falls."
                        heroes_standing = heroes_standing - 1
                        fighting = heroes_standing * monsters_standing
                    end
                end
            end
            wait 8
        end
    end

    if round >= 20
        fighting = 0
    end
end

if monsters_standing == 0
    print "=== Aldric and Mira win the battle in round" round "==="
end
if heroes_standing == 0
    print "=== The troll and the goblin win the battle in round" round "==="
end
undecided = heroes_standing * monsters_standing
if undecided
    print "=== After round" round "the battle is undecided ==="
end

# Every number rises and fades within 50 frames at a time step of 1.
wait 52
print "=== The battle is over; every damage number has faded ==="
