# Tarnvale demo battle, for the stand-in engine.
#
# Aldric (a swordsman) and Mira (an ether mage) fight a goblin and a troll.
# Every attack is resolved by the plug-in, leaves its account in log.txt and
# pops its damage number up on screen; the frames then run on until every
# number has faded.

call log_open
call popnum_init
every_frame animate_numbers

# --- The fighters ----------------------------------------------------------
# stat_register_a takes base1, endurance and base3; stat_register_b speed,
# base5 and base6, and hands back the character's id.
call stat_register_a 10 12 8
aldric = call stat_register_b 6 14 9
call stat_register_a 4 6 16
mira = call stat_register_b 8 7 14
call stat_register_a 6 5 3
goblin = call stat_register_b 9 6 2
call stat_register_a 14 18 4
troll = call stat_register_b 2 20 3

entity aldric_body = aldric 5
entity mira_body = mira 4
entity goblin_body = goblin 3
entity troll_body = troll 7.5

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
hp = call stat_maxhp goblin 3
resistance = call stat_resistance goblin 3
critical = call stat_critical goblin
print "Goblin (level 3): HP" hp "resistance" resistance "critical %" critical
hp = call stat_maxhp troll 7.5
resistance = call stat_resistance troll 7.5
critical = call stat_critical troll
print "Troll (level 7.5): HP" hp "resistance" resistance "critical %" critical

# --- Weapons: a model file and a magnitude ----------------------------------
sword = call weapon_register "models/longsword.mdl" 10
staff = call weapon_register "models/ashwood_staff.mdl" 4
club = call weapon_register "models/troll_club.mdl" 7
file = call weapon_get_file sword
print "Aldric carries" text(file)
file = call weapon_get_file staff
print "Mira carries" text(file)
file = call weapon_get_file club
print "The troll carries" text(file)

# --- Moves: a name, the script function that carries it out, a cost, a type -
# Types: 0 weaponry, 1 ether, 2 skill; any other type is a plain move.
function slash_action
    print "  Aldric swings his longsword."
end
function firebolt_action
    print "  Mira hurls a firebolt."
end
function quick_action
    print "  Aldric darts in with a quick strike."
end
function stomp_action
    print "  The troll stomps the ground."
end
function burn_effect
    print "  The goblin's rags catch fire."
end
function stagger_effect
    print "  The troll staggers back."
end

slash = call move_register "Slash" "slash_action" 3 0
call move_set_magnitude slash 3
call move_set_mastery slash 80 120
firebolt = call move_register "Firebolt" "firebolt_action" 6 1
call move_set_magnitude firebolt 4
call move_set_mastery firebolt 90 110
call move_set_effect firebolt "burn_effect"
quick = call move_register "Quick Strike" "quick_action" 2 2
call move_set_magnitude quick 2
call move_set_mastery quick 70 130
call move_set_effect quick "stagger_effect"
stomp = call move_register "Stomp" "stomp_action" 0 5
call move_set_magnitude stomp 6
call move_set_mastery stomp 100 100

function animate_numbers
    call popnum_handle
end

# --- The battle ---------------------------------------------------------------
print "=== The battle ==="
aldric_points = call move_use 10 slash
print "Aldric has" aldric_points "points left."
damage = call weapon_damage goblin_body aldric_body slash sword
critical = call weapon_last_critical
print "Aldric -> Goblin, Slash:" damage "damage, critical hit:" yes_no(critical)
call popnum_show_native 1 180 300 damage
wait 8

mira_points = call move_use 12 firebolt
print "Mira has" mira_points "points left."
damage = call weapon_damage goblin_body mira_body firebolt staff
critical = call weapon_last_critical
print "Mira -> Goblin, Firebolt:" damage "damage, critical hit:" yes_no(critical)
call popnum_show_native 1 220 300 damage
call move_effect_function firebolt
wait 8

call move_use 0 stomp
damage = call weapon_damage aldric_body troll_body stomp club
critical = call weapon_last_critical
print "Troll -> Aldric, Stomp:" damage "damage, critical hit:" yes_no(critical)
call popnum_show_native 1 140 280 damage
wait 8

aldric_points = call move_use aldric_points quick
print "Aldric has" aldric_points "points left."
damage = call weapon_damage troll_body aldric_body quick sword
critical = call weapon_last_critical
print "Aldric -> Troll, Quick Strike:" damage "damage, critical hit:" yes_no(critical)
call popnum_show_native 1 420 260 damage
call move_effect_function quick
wait 8

mira_points = call move_use mira_points firebolt
print "Mira has" mira_points "points left."
damage = call weapon_damage troll_body mira_body firebolt staff
critical = call weapon_last_critical
print "Mira -> Troll, Firebolt:" damage "damage, critical hit:" yes_no(critical)
call popnum_show_native 1 460 260 damage
mira_points = call move_use mira_points firebolt
print "Mira has only" mira_points "points: not enough for another Firebolt."
wait 8

damage = call weapon_damage goblin_body aldric_body slash sword
critical = call weapon_last_critical
print "Aldric -> Goblin, Slash:" damage "damage, critical hit:" yes_no(critical)
call popnum_show_native 1 200 300 damage

# Every number rises and fades within 50 frames at a time step of 1.
wait 52
print "=== The battle is over; every damage number has faded ==="
